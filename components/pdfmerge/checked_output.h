#pragma once
// A PDF written by qpdf into a file whose every write and close is checked:
// qpdf's own file output takes a full disk for success and leaves an empty
// file behind.

#include <string>

class QPDFWriter;

namespace pdfmerge {

// Runs writer (made with no output of its own) into the file output.
// Fails with a file error (platform/files/file_error.h) naming the file and
// the system's reason when it cannot be written; the file is then removed.
void WriteChecked(QPDFWriter& writer, const std::string& output);

}  // namespace pdfmerge
