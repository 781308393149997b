#pragma once
// The document information of a finished PDF: its title and author, as a
// reader shows them in its window title and properties.

#include <string>

namespace pdfmerge {

// Copies input to output with /Title and /Author set (empty ones are left
// out). Empty on success, else why input could not be read or output
// written.
std::string WriteWithDocumentInfo(const std::string& input, const std::string& output, const std::string& title,
                           const std::string& author);

}  // namespace pdfmerge

namespace pdfmerge {

// The version of qpdf in use, "11.3.0".
std::string QpdfVersion();

}  // namespace pdfmerge
