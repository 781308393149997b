// An attachment through the merge: the check on arrival, then, when it is
// taken, the join with a page of our own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/pdfmerge/pdf_merge.h"
#include "components/pdfwriter/kvrpdf.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Isolate();
    namespace fs = std::filesystem;
    static const fs::path folder = fuzzing::PrivateFolder();
    // Our own PDF, one page with one line of text, is written once per process, and its path is
    // the first source of every join.
    static const std::string own = [] {
        const std::string path = (folder / "own.pdf").string();
        kvrpdf::KVRPDF writer;
        writer.OpenDocument(path);
        writer.SelectFont("Arial", 0, 12, 0);
        writer.WriteText("Own", 1, 1);
        writer.CloseDocument();
        return path;
    }();
    const std::string input = (folder / "attachment.pdf").string();
    {
        // Each input overwrites attachment.pdf with truncation, so no tail of a longer earlier
        // input stays in the file.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Only an input the check accepts with a positive result goes on to the join; any other stops
    // here.
    if (pdfmerge::CheckInput(input) > 0) {
        const std::string output = (folder / "joined.pdf").string();
        const int32_t job = pdfmerge::apCreateMerge(output);
        // Our own pages are added before the attachment's, both with the same "0" argument.
        pdfmerge::apSetFunction(job, pdfmerge::kAddPages, 0, 0, own, "0");
        pdfmerge::apSetFunction(job, pdfmerge::kAddPages, 0, 0, input, "0");
        pdfmerge::apClose(job);
        // Only the joined output is removed; the input file is simply overwritten by the next run.
        fs::remove(output);
    }
    return 0;
}
