/*
 * Walks a parsed PDF twice, each time with an explicit stack instead of recursion. The first walk
 * goes down the page tree and is bounded in depth, node count and page count. The second follows
 * every object reachable from those pages and is bounded in depth. Either walk throws
 * std::runtime_error with a short reason, and CheckStructure lets it pass; on success
 * CheckStructure returns the page count.
 */
#include "components/pdfmerge/structure_check.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/settings/settings.h"

namespace pdfmerge {
namespace {

using Handle = QPDFObjectHandle;

// The pages, in order, from a walk over the page tree with a stack of its own.
std::vector<Handle> PagesOf(QPDF& pdf) {
    const int64_t mostPages = settings::Current().maxPdfPages;
    std::vector<Handle> pages;
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<Handle, int>> stack{{pdf.getRoot().getKey("/Pages"), 0}};
    while (!stack.empty()) {
        auto [node, depth] = std::move(stack.back());
        stack.pop_back();
        // Depth is tested before the node's type, so an entry that is too deep fails even if it is
        // not a dictionary.
        if (depth > kMostPageTreeDepth) {
            throw std::runtime_error("its page tree is nested more than " + std::to_string(kMostPageTreeDepth) + " deep");
        }
        if (!node.isDictionary()) continue;
        // Each indirect node is visited once, which stops cycles and shared subtrees.
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
        Handle kids = node.getKey("/Kids");
        // A node with no /Kids array is taken as a page.
        if (!kids.isArray()) {
            if (static_cast<int64_t>(pages.size()) >= mostPages) {
                throw std::runtime_error("it has more than " + std::to_string(mostPages) +
                                         " pages (TESSERA_MAX_PDF_PAGES)");
            }
            pages.push_back(node);
            continue;
        }
        const int count = kids.getArrayNItems();
        // Only indirect nodes are counted in seen. With maxPdfPages 1000, the walk fails once the
        // nodes seen plus the kids about to be pushed exceed 3000.
        if (static_cast<int64_t>(seen.size()) + count > 2 * mostPages + 1000) {
            throw std::runtime_error("its page tree has more nodes than " + std::to_string(mostPages) + " pages need");
        }
        // Kids are pushed last to first, so they pop, and pages come out, in array order.
        for (int i = count - 1; i >= 0; --i) stack.emplace_back(kids.getArrayItem(i), depth + 1);
    }
    return pages;
}

// Follows everything a page refers to, as a merge copies it: not into other
// pages, nor up to the page tree.
void CheckDepth(const std::vector<Handle>& pages) {
    std::set<QPDFObjGen> seen;
    for (const Handle& page : pages) {
        std::vector<std::pair<Handle, int>> stack{{page, 0}};
        while (!stack.empty()) {
            auto [object, depth] = std::move(stack.back());
            stack.pop_back();
            if (depth > kMostObjectDepth) {
                throw std::runtime_error("its objects are nested more than " + std::to_string(kMostObjectDepth) +
                                         " deep");
            }
            // seen spans all pages, so an object shared between pages is walked once.
            if (object.isIndirect() && !seen.insert(object.getObjGen()).second) continue;
            // Another page reached from this one is not entered.
            if (depth > 0 && object.isPageObject()) continue;
            if (object.isArray()) {
                for (int i = object.getArrayNItems() - 1; i >= 0; --i) stack.emplace_back(object.getArrayItem(i), depth + 1);
            } else if (object.isDictionary() || object.isStream()) {
                // A stream's dictionary is walked; its data is not.
                Handle dict = object.isStream() ? object.getDict() : object;
                const std::set<std::string> keys = dict.getKeys();
                for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
                    // Only the page's own /Parent is skipped, which keeps the walk out of the page
                    // tree.
                    if (*key == "/Parent" && depth == 0) continue;
                    stack.emplace_back(dict.getKey(*key), depth + 1);
                }
            }
        }
    }
}

}  // namespace

int64_t CheckStructure(QPDF& pdf) {
    const std::vector<Handle> pages = PagesOf(pdf);
    CheckDepth(pages);
    return static_cast<int64_t>(pages.size());
}

}  // namespace pdfmerge
