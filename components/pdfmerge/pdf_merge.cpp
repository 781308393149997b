#include "components/pdfmerge/pdf_merge.h"
#include "components/pdfmerge/structure_check.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace pdfmerge {
namespace {

struct Job {
    std::string output;
    std::vector<std::string> inputs;
};

std::mutex g_mutex;
std::map<int32_t, Job> g_jobs;
int32_t g_nextHandle = 1;
thread_local std::string t_lastError;

// qpdf's own messages go nowhere: a failure is reported through LastError.
std::shared_ptr<QPDFLogger> QuietLogger() {
    static std::shared_ptr<QPDFLogger> logger = [] {
        auto l = QPDFLogger::create();
        l->setInfo(l->discard());
        l->setWarn(l->discard());
        l->setError(l->discard());
        return l;
    }();
    return logger;
}

}  // namespace

int32_t apCreateMerge(const std::string& output) {
    if (output.empty()) return 0;
    std::lock_guard lock(g_mutex);
    if (static_cast<int32_t>(g_jobs.size()) >= kMaxJobs) return 0;
    // Handles stay positive: wrap before the counter could overflow.
    if (g_nextHandle == INT32_MAX) g_nextHandle = 1;
    while (g_jobs.count(g_nextHandle) != 0) ++g_nextHandle;
    const int32_t handle = g_nextHandle++;
    g_jobs[handle] = Job{output, {}};
    return handle;
}

int32_t apSetFunction(int32_t handle, int32_t code, int32_t, int32_t, const std::string& input, const std::string&) {
    std::lock_guard lock(g_mutex);
    auto it = g_jobs.find(handle);
    if (it == g_jobs.end() || code != kAddPages) return -1;
    if (static_cast<int32_t>(it->second.inputs.size()) >= kMaxInputs) return -1;
    it->second.inputs.push_back(input);
    return 0;
}

int32_t apClose(int32_t handle) {
    Job job;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_jobs.find(handle);
        if (it == g_jobs.end()) {
            t_lastError = "unknown merge handle";
            return -1;
        }
        job = std::move(it->second);
        g_jobs.erase(it);
    }
    if (job.inputs.empty()) {
        t_lastError = "no input files";
        return -1;
    }
    // The same work as "qpdf --empty --pages IN... -- OUT": qpdf keeps only a
    // bounded number of inputs open at a time however many there are.
    try {
        QPDFJob qpdfJob;
        qpdfJob.setLogger(QuietLogger());
        qpdfJob.setMessagePrefix("pdfmerge");
        auto config = qpdfJob.config();
        config->emptyInput();
        config->outputFile(job.output);
        config->warningExit0();
        auto pages = config->pages();
        for (const std::string& input : job.inputs) pages->pageSpec(input, "1-z");
        pages->endPages();
        config->checkConfiguration();
        qpdfJob.run();
        if (qpdfJob.getExitCode() == QPDFJob::EXIT_ERROR) {
            std::remove(job.output.c_str());
            t_lastError = "the merge did not complete";
            return -1;
        }
    } catch (const std::exception& e) {
        std::remove(job.output.c_str());
        t_lastError = e.what();
        return -1;
    }
    return 0;
}

std::string LastError() { return t_lastError; }

int64_t CheckInput(const std::string& input) {
    try {
        QPDF pdf;
        pdf.setLogger(QuietLogger());
        pdf.setSuppressWarnings(true);
        pdf.processFile(input.c_str());
        // The shape first: the library's own page walk recurses.
        CheckStructure(pdf);
        return static_cast<int64_t>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception& e) {
        t_lastError = e.what();
        return -1;
    }
}

}  // namespace pdfmerge
