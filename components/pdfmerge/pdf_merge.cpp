#include "components/pdfmerge/pdf_merge.h"
#include "components/pdfmerge/checked_output.h"
#include "components/pdfmerge/structure_check.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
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

// Which file a path names now: a checked file keeps it when it is renamed.
struct Identity {
    uint64_t device = 0, inode = 0;
    int64_t size = -1, modifiedNs = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::shared_ptr<QPDF> Parse(const std::string& path) {
    auto pdf = std::make_shared<QPDF>();
    pdf->setLogger(QuietLogger());
    pdf->setSuppressWarnings(true);
    pdf->processFile(path.c_str());
    return pdf;
}

// Files CheckInput has parsed, kept for the job that joins them so that an
// attachment is parsed once: on arrival, and its pages copied from that
// parse at the end. Bounded in entries and bytes (each holds its file open);
// a file pushed out is simply parsed again by the job.
constexpr size_t kMostParsed = 128;
constexpr int64_t kMostParsedBytes = int64_t{256} << 20;
struct Parsed {
    Identity identity;
    std::shared_ptr<QPDF> pdf;
};
struct ParsedSet {
    std::list<Parsed> list;  // oldest first
    int64_t bytes = 0;
};
// Never destroyed: qpdf may already be gone when the process ends, and
// parses still held then need no tidying.
ParsedSet& Kept() {
    static auto* set = new ParsedSet;
    return *set;
}

void Keep(const Identity& identity, std::shared_ptr<QPDF> pdf) {
    if (identity.size < 0 || identity.size > kMostParsedBytes) return;
    std::lock_guard lock(g_mutex);
    auto& [parsed, parsedBytes] = Kept();
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (it->identity == identity) {
            parsedBytes -= it->identity.size;
            parsed.erase(it);
            break;
        }
    }
    while (!parsed.empty() && (parsed.size() >= kMostParsed || parsedBytes + identity.size > kMostParsedBytes)) {
        parsedBytes -= parsed.front().identity.size;
        parsed.pop_front();
    }
    parsed.push_back({identity, std::move(pdf)});
    parsedBytes += identity.size;
}

// A job with more inputs than this reads the ones parsed only now through
// files it opens just while reading them, as qpdf does.
constexpr size_t kMostOpenInputs = 200;

// The kept parse of the file at path, taken out of the set; else a new one
// (closed between reads when closed is given).
std::shared_ptr<QPDF> Take(const std::string& path, std::shared_ptr<ClosedFileInputSource>* closed) {
    const Identity identity = IdentityOf(path);
    if (identity.size >= 0) {
        std::lock_guard lock(g_mutex);
        auto& [parsed, parsedBytes] = Kept();
        for (auto it = parsed.begin(); it != parsed.end(); ++it) {
            if (it->identity == identity) {
                std::shared_ptr<QPDF> pdf = std::move(it->pdf);
                parsedBytes -= it->identity.size;
                parsed.erase(it);
                return pdf;
            }
        }
    }
    if (closed == nullptr) return Parse(path);
    *closed = std::make_shared<ClosedFileInputSource>(path.c_str());
    (*closed)->stayOpen(true);
    auto pdf = std::make_shared<QPDF>();
    pdf->setLogger(QuietLogger());
    pdf->setSuppressWarnings(true);
    pdf->processInputSource(*closed);
    return pdf;
}

// What "qpdf --empty --pages IN... -- OUT" does: every page of every input
// in order, their form fields and annotations kept apart per copy, written
// at the highest PDF version among the inputs.
void Join(const std::vector<std::string>& inputs, const std::string& output) {
    QPDF out;
    out.setLogger(QuietLogger());
    out.setSuppressWarnings(true);
    out.emptyPDF();
    QPDFPageDocumentHelper outPages(out);
    QPDFAcroFormDocumentHelper outForms(out);
    PDFVersion version;
    std::vector<std::shared_ptr<QPDF>> sources;  // alive until the output is written
    for (const std::string& input : inputs) {
        std::shared_ptr<ClosedFileInputSource> closed;
        std::shared_ptr<QPDF> pdf = Take(input, inputs.size() > kMostOpenInputs ? &closed : nullptr);
        sources.push_back(pdf);
        version.updateIfGreater(pdf->getVersionAsPDFVersion());
        QPDFAcroFormDocumentHelper forms(*pdf);
        const bool hasForms = forms.hasAcroForm();
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
            outPages.addPage(page, false);
            if (hasForms) {
                QPDFObjectHandle added = outPages.getAllPages().back().getObjectHandle();
                outForms.fixCopiedAnnotations(added, page.getObjectHandle(), forms);
            }
        }
        if (closed) closed->stayOpen(false);
    }
    QPDFWriter writer(out);
    writer.setMinimumPDFVersion(version);
    WriteChecked(writer, output);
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
    try {
        Join(job.inputs, job.output);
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
        const Identity identity = IdentityOf(input);
        std::shared_ptr<QPDF> pdf = Parse(input);
        // The shape first: the library's own page walk recurses.
        CheckStructure(*pdf);
        const auto pages = static_cast<int64_t>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
        Keep(identity, std::move(pdf));
        return pages;
    } catch (const std::exception& e) {
        t_lastError = e.what();
        return -1;
    }
}

}  // namespace pdfmerge
