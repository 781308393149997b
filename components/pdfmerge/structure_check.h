#pragma once
// The shape of a PDF file that is to be merged, checked before the merge
// library walks it: the library follows page trees and chains of objects by
// recursion, so a file nested thousands deep would end the process. The
// walk here keeps its own stack, and bounds the depth and the page count.

#include <cstdint>

class QPDF;

namespace pdfmerge {

// Page trees of real files are a few levels deep.
inline constexpr int kMostPageTreeDepth = 256;
// Deeper than any real file's objects from a page, well inside what the
// library's recursion can take.
inline constexpr int kMostObjectDepth = 2000;

// Counts the pages of pdf; throws std::runtime_error saying what is wrong
// when the page tree or the objects of a page are nested too deep, or the
// file has more pages than the maxPdfPages setting allows.
int64_t CheckStructure(QPDF& pdf);

}  // namespace pdfmerge
