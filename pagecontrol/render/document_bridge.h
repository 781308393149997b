/*
 * When any of the three document headers is absent, defines a PageReader that splits text at CRLF
 * and starts pages after PageBreak lines. It also defines field splitting at carets, an
 * UnescapeText that returns its text unchanged, and quiet file removal.
 */
#pragma once
// The command document's interface as the renderer uses it. Until the
// document code is in the tree, a small stand-in with the same names serves.

#if __has_include("pagecontrol/document/page_reader.h") && __has_include("pagecontrol/document/text_functions.h") && \
    __has_include("pagecontrol/document/file_functions.h")
#include "pagecontrol/document/file_functions.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/document/text_functions.h"
#else
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/automation_error.h"

namespace tessera {

class PageReader {
public:
    void SetMDebug(std::string_view) {}
    int32_t NumberOfPages() const { return static_cast<int32_t>(m_starts.size()); }
    // Only CRLF ends a line, so a lone LF stays inside it; "a\r\nb\r\n" gives a and b, with no
    // empty line after the last break.
    void LoadText(std::string text) {
        m_lines.clear();
        size_t from = 0;
        while (from <= text.size()) {
            size_t at = text.find("\r\n", from);
            if (at == std::string::npos) {
                if (from < text.size()) m_lines.push_back(text.substr(from));
                break;
            }
            m_lines.push_back(text.substr(from, at - from));
            from = at + 2;
        }
    }
    void IndexPages() {
        m_starts.assign(1, 0);
        for (size_t i = 0; i + 1 < m_lines.size(); ++i) {
            if (m_lines[i] == "PageBreak") m_starts.push_back(static_cast<int32_t>(i + 1));
        }
    }
    int32_t GetStartingCommandNumber(int32_t page) const {
        if (page < 1) throw automation::AutomationError::SubscriptOutOfRange();
        // Pages past the last give -1; pages below 1 throw.
        return page <= NumberOfPages() ? m_starts[page - 1] : -1;
    }
    std::string GetCommand(int32_t n) const {
        if (n < 0) throw automation::AutomationError::SubscriptOutOfRange();
        // Past the last line, the text "-1" comes back instead of a throw.
        return static_cast<size_t>(n) < m_lines.size() ? m_lines[n] : "-1";
    }

private:
    std::vector<std::string> m_lines;
    std::vector<int32_t> m_starts;
};

inline std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        size_t at = line.find('^', from);
        // Every caret keeps a field, even an empty one, so "a^^b" gives three fields and an empty
        // line gives one.
        fields.emplace_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return fields;
}

inline std::string UnescapeText(const std::string& text) { return text; }

inline void DeleteFileQuietly(const std::string& path) {
    std::error_code error;
    // Failures are left in error, and an empty path is not tried.
    if (!path.empty()) std::filesystem::remove(path, error);
}

}  // namespace tessera
#endif
