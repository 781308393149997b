#pragma once
// The command document: one report as a list of command lines, divided into
// pages at lines that read "PageBreak", handing single lines out by number.
//
// The lines are kept as the one report text plus the offset of every line in
// it, so loading costs about one scan of the bytes and one 8-byte offset per
// line. Lines the host replaces one by one (AddPrintCommand), and the empty
// lines SetNumberOfCommands makes, live beside that text.
//
// Loading and indexing let pending window messages run between lines. A
// message may call back into this object, even load another report: nothing
// here holds a reference into the lines across a pump, every line is looked
// up again afterwards, and an indexing pass that finds the document replaced
// (or re-indexed) under it stops, leaving the newer index in place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"

namespace tessera {

class PageReader : public automation::DispatchObject, public std::enable_shared_from_this<PageReader> {
public:
    // The page table's size: the 20000th "PageBreak" is one page too many.
    static constexpr int32_t kMaxPages = 20000;
    // How many lines the PDF marker search reads (lines 0 to 100).
    static constexpr int32_t kPdfMarkerLines = 101;

    // The special lines, named here only: a page break, exactly so; the end
    // marker, which ends the page being drawn (and is what ReadCommand
    // answers past the last line); the PDF marker in any letter case, on one
    // of the first kPdfMarkerLines lines. None is a command word: they
    // have no "^".
    static constexpr std::string_view kPageBreakLine = "PageBreak";
    static constexpr std::string_view kEndLine = "-1";
    static constexpr std::string_view kPdfMarkerLine = "ToPDF";
    static bool IsPageBreakLine(std::string_view line);
    static bool IsEndLine(std::string_view line) { return line == kEndLine; }
    static bool IsPdfMarkerLine(std::string_view line);
    // Why the page break that opens one page too many fails the load.
    static std::string TooManyPages();

    // Dispatch identifiers, in the order of the interface.
    enum DispatchId : automation::DispId {
        kGetURLData = 1,
        kDownloadFile = 2,
        kUrl = 3,
        kMDebug = 4,
        kNumberOfCommands = 5,
        kNumberOfPages = 6,
        kGetStartingCommandNumber = 7,
        kNumberOfCommandsOnPage = 8,
        kGetCommand = 9,
        kSetNumberOfCommands = 10,
        kAddPrintCommand = 11,
        kReIndexLines = 12,
    };

    PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Downloads (defined with the download code): load the report from url()
    // and index it; fetch one URL into a local file. DownloadFile answers
    // the HTTP status of its transfer (0 when no answer came); the caller
    // may look at it or, as before, at the file.
    void GetURLData(const std::string& httpUserAgent);
    int32_t DownloadFile(const std::string& url, const std::string& localFile, const std::string& httpUserAgent);
    // The HTTP status of the last GetURLData: 200, 404, ...; 0 before the
    // first one, when no answer came, and for a report that did not come
    // from a URL.
    int32_t HttpStatus() const { return m_httpStatus; }
    void ForgetHttpStatus() { m_httpStatus = 0; }
    // DownloadFile for a body that must be of a kind ("PDF" or "Picture"),
    // judged from its first bytes: the file keeps what arrived, a failed or
    // refused transfer is left in failure, and the HTTP status is returned.
    int32_t DownloadCheckedFile(const std::string& url, const std::string& localFile, const std::string& httpUserAgent,
                                const std::string& kind, std::optional<automation::AutomationError>& failure);

    // The report URL (property `url`).
    std::string url() const { return m_URL; }
    void SetUrl(std::string url) { m_URL = std::move(url); }

    // The debug switch (property `mDebug`): written as decimal text (13 for
    // text that is not a number, 6 beyond 16 bits, the value unchanged on
    // failure), read back as decimal text.
    std::string mDebug() const;
    void SetMDebug(std::string_view text);
    int16_t Debug() const { return m_debug; }

    // Look-ups. Every one that needs the lines fails with 9 before the first
    // load; NumberOfPages answers 0 then.
    int32_t NumberOfCommands() const;
    int32_t NumberOfPages() const { return m_numberOfPages; }
    // First line of a page, -1 past the last page; 9 below page 1.
    int32_t GetStartingCommandNumber(int32_t pageNumber) const;
    // Lines of a page, its closing "PageBreak" included; -1 past the last
    // page; 9 below page 1.
    int32_t NumberOfCommandsOnPage(int32_t pageNumber) const;
    // A copy of line n (0-based), "-1" past the last line; 9 for n < 0.
    std::string GetCommand(int32_t commandNumber) const;
    // The same into a string the caller keeps: the drawing loop reads every
    // line of every page and reuses one buffer for them.
    void ReadCommand(int32_t commandNumber, std::string& into) const;

    // The host-fed route.
    // Discards every line and makes num empty ones; 9 for num < 1. The page
    // index is left as it was until ReIndexLines.
    void SetNumberOfCommands(int32_t num);
    // Stores command as line num - 1; 9 for num outside 1 .. NumberOfCommands.
    void AddPrintCommand(const std::string& command, int32_t num);
    void ReIndexLines() { IndexPages(); }

    // Replaces the lines with text split at every CR LF pair (a UTF-8
    // byte-order mark at its start is dropped first); a text that
    // holds no CR LF pair at all is split at every LF instead. A text that
    // ends with its line end has an empty last line; an empty text has no
    // lines; a lone CR never splits, nor does a lone LF in a text that has
    // CR LF pairs. Does not index. Fails with 6 (lines
    // unchanged) for more lines than a 32-bit count holds.
    void LoadText(std::string text);
    // Rebuilds the page index in one pass, letting window messages run
    // before and after every line. 9 before the first load; the 20000th
    // "PageBreak" ends it with 9, leaving the 20000 pages found so far.
    void IndexPages();
    // True when one of lines 0 to 100 reads "ToPDF", in any letter case.
    bool HasPdfMarker() const;

    // True once a load or SetNumberOfCommands has made a line list.
    bool HasLines() const { return m_hasLines; }
    // Bytes the document holds for its lines and page table.
    size_t MemoryBytes() const;

private:
    void RequireLines() const;
    // Line i (0 <= i < m_lineCount). Valid until the next change of the
    // document or the next message pump: never keep it across either.
    std::string_view LineView(int64_t i) const;
    bool IsPageBreak(int64_t i) const;
    void BuildDispatchTable();
    // Adds GetURLData and DownloadFile to the table (with the download code).
    void AddDownloadMethods();

    std::string m_URL;
    int16_t m_debug = 0;
    int32_t m_httpStatus = 0;

    bool m_hasLines = false;
    int64_t m_lineCount = 0;
    // The report text and where each line starts in it: m_lineCount + 1
    // entries, the last one text size + m_lineEnding (just past a virtual
    // final line end).
    // Empty after SetNumberOfCommands, whose lines are empty unless replaced.
    std::string m_text;
    std::vector<size_t> m_lineStarts;
    size_t m_lineEnding = 2;  // 2 for CR LF, 1 for LF
    // Lines stored by AddPrintCommand, by 0-based number.
    std::unordered_map<int32_t, std::string> m_replaced;

    // Entry p is the first line of page p (1-based); entry 0 is unused.
    std::array<int32_t, kMaxPages + 1> m_pageStarts{};
    int32_t m_numberOfPages = 0;

    // Counts loads and indexing passes, so that a pass can tell whether the
    // document was replaced or re-indexed while messages ran.
    uint64_t m_epoch = 0;
};

}  // namespace tessera
