#include "pagecontrol/document/page_reader.h"
#include "platform/settings/settings.h"
#include "platform/codepage/ansi_code_page.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "pagecontrol/render/report_failure.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/forms/message_queue.h"

namespace tessera {
namespace {

using automation::AutomationError;
using automation::Variant;

constexpr std::string_view kPageBreak = PageReader::kPageBreakLine;
constexpr std::string_view kPdfMarker = PageReader::kPdfMarkerLine;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Calls f for the offset of every line end in text: each CR LF pair, or,
// in a text without a single CR LF pair, each LF (a report written with
// Unix line ends). ending is the length of the line end, 2 or 1.
template <typename F>
void ForEachLineEnd(const std::string& text, size_t ending, F&& f) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    const char wanted = ending == 2 ? '\r' : '\n';
    while (p < end) {
        const void* hit = std::memchr(p, wanted, static_cast<size_t>(end - p));
        if (hit == nullptr) break;
        const char* at = static_cast<const char*>(hit);
        if (ending == 1 || (at + 1 < end && at[1] == '\n')) {
            f(static_cast<size_t>(at - begin));
            p = at + ending;
        } else {
            p = at + 1;
        }
    }
}

bool HasCrLf(const std::string& text) {
    bool found = false;
    ForEachLineEnd(text, 2, [&found](size_t) { found = true; });
    return found;
}

}  // namespace

PageReader::PageReader() { BuildDispatchTable(); }

void PageReader::BuildDispatchTable() {
    AddDownloadMethods();
    m_dispatch
        .Add(kUrl, "url", 0, automation::kNoFlags, [this](automation::Arguments) { return Variant(url()); })
        .Add(kUrl, "url", 1, automation::kNoFlags,
             [this](automation::Arguments a) {
                 SetUrl(a[0].ToString());
                 return Variant();
             })
        .Add(kMDebug, "mDebug", 0, automation::kNoFlags, [this](automation::Arguments) { return Variant(mDebug()); })
        .Add(kMDebug, "mDebug", 1, automation::kNoFlags,
             [this](automation::Arguments a) {
                 SetMDebug(a[0].ToString());
                 return Variant();
             })
        .Add(kNumberOfCommands, "NumberOfCommands", 0, automation::kNoFlags,
             [this](automation::Arguments) { return Variant(NumberOfCommands()); })
        .Add(kNumberOfPages, "NumberOfPages", 0, automation::kNoFlags, [this](automation::Arguments) { return Variant(NumberOfPages()); })
        .Add(kGetStartingCommandNumber, "GetStartingCommandNumber", 1, automation::kNoFlags,
             [this](automation::Arguments a) { return Variant(GetStartingCommandNumber(a[0].ToInt32())); })
        .Add(kNumberOfCommandsOnPage, "NumberOfCommandsOnPage", 1, automation::kNoFlags,
             [this](automation::Arguments a) { return Variant(NumberOfCommandsOnPage(a[0].ToInt32())); })
        .Add(kGetCommand, "GetCommand", 1, automation::kNoFlags,
             [this](automation::Arguments a) { return Variant(GetCommand(a[0].ToInt32())); })
        .Add(kSetNumberOfCommands, "SetNumberOfCommands", 1, automation::kNoFlags,
             [this](automation::Arguments a) {
                 SetNumberOfCommands(a[0].ToInt32());
                 return Variant();
             })
        .Add(kAddPrintCommand, "AddPrintCommand", 2, automation::kNoFlags,
             [this](automation::Arguments a) {
                 // Convert both before storing, so a bad argument changes nothing.
                 std::string command = a[0].ToString();
                 int32_t num = a[1].ToInt32();
                 AddPrintCommand(command, num);
                 return Variant();
             })
        .Add(kReIndexLines, "ReIndexLines", 0, automation::kNoFlags, [this](automation::Arguments) {
            ReIndexLines();
            return Variant();
        });
}

std::string PageReader::mDebug() const { return automation::NumberToText(static_cast<int32_t>(m_debug)); }

void PageReader::SetMDebug(std::string_view text) { m_debug = automation::TextToInt16(text); }

void PageReader::RequireLines() const {
    // Before the first load there is no line list to look into.
    if (!m_hasLines) throw AutomationError::SubscriptOutOfRange();
}

std::string_view PageReader::LineView(int64_t i) const {
    if (!m_replaced.empty()) {
        auto it = m_replaced.find(static_cast<int32_t>(i));
        if (it != m_replaced.end()) return it->second;
    }
    if (m_lineStarts.empty()) return {};
    const size_t begin = m_lineStarts[static_cast<size_t>(i)];
    const size_t end = m_lineStarts[static_cast<size_t>(i) + 1] - m_lineEnding;
    return {m_text.data() + begin, end - begin};
}

bool PageReader::IsPageBreak(int64_t i) const {
    if (m_replaced.empty() && !m_lineStarts.empty()) {
        // The common case, kept to a length test and one compare.
        const size_t begin = m_lineStarts[static_cast<size_t>(i)];
        const size_t end = m_lineStarts[static_cast<size_t>(i) + 1] - m_lineEnding;
        return end - begin == kPageBreak.size() &&
               std::memcmp(m_text.data() + begin, kPageBreak.data(), kPageBreak.size()) == 0;
    }
    return IsPageBreakLine(LineView(i));
}

int32_t PageReader::NumberOfCommands() const {
    RequireLines();
    return static_cast<int32_t>(m_lineCount);
}

int32_t PageReader::GetStartingCommandNumber(int32_t pageNumber) const {
    if (pageNumber < 1) throw AutomationError::SubscriptOutOfRange();
    if (pageNumber > m_numberOfPages) return -1;
    return m_pageStarts[static_cast<size_t>(pageNumber)];
}

int32_t PageReader::NumberOfCommandsOnPage(int32_t pageNumber) const {
    if (pageNumber < 1) throw AutomationError::SubscriptOutOfRange();
    if (pageNumber > m_numberOfPages) return -1;
    const int64_t start = m_pageStarts[static_cast<size_t>(pageNumber)];
    if (pageNumber < m_numberOfPages) {
        // Up to the next page's first line: the page's own lines and the
        // "PageBreak" that closes it, the same way the last page counts all
        // its lines to the end.
        return static_cast<int32_t>(m_pageStarts[static_cast<size_t>(pageNumber) + 1] - start);
    }
    RequireLines();
    // Between SetNumberOfCommands and ReIndexLines the index may describe a
    // longer document; the difference is answered as it stands.
    return static_cast<int32_t>(m_lineCount - start);
}

std::string PageReader::GetCommand(int32_t commandNumber) const {
    std::string line;
    ReadCommand(commandNumber, line);
    return line;
}

void PageReader::ReadCommand(int32_t commandNumber, std::string& into) const {
    RequireLines();
    if (commandNumber < 0) throw AutomationError::SubscriptOutOfRange();
    if (commandNumber >= m_lineCount) {
        into = kEndLine;
        return;
    }
    into.assign(LineView(commandNumber));
}

void PageReader::SetNumberOfCommands(int32_t num) {
    if (num < 1) throw AutomationError::SubscriptOutOfRange();
    m_httpStatus = 0;  // the host's lines came from no server
    std::string().swap(m_text);
    std::vector<size_t>().swap(m_lineStarts);
    m_replaced.clear();
    m_lineCount = num;
    m_hasLines = true;
    ++m_epoch;
}

void PageReader::AddPrintCommand(const std::string& command, int32_t num) {
    RequireLines();
    if (num < 1 || num > m_lineCount) throw AutomationError::SubscriptOutOfRange();
    try {
        m_replaced.insert_or_assign(num - 1, command);
    } catch (const std::bad_alloc&) {
        throw AutomationError::OutOfMemory();
    }
}

void PageReader::LoadText(std::string text) {
    codepage::DropByteOrderMark(text);
    // A text with CR LF pairs is split at them alone (a lone LF inside a
    // line stays part of it); one without any is split at LF.
    const size_t ending = HasCrLf(text) ? 2 : 1;
    // Count first, so the offset table is allocated once at its final size:
    // no growth, no moment with two tables.
    const settings::Settings& limits = settings::Current();
    if (static_cast<int64_t>(text.size()) > limits.maxReportBytes) {
        throw AutomationError(7, "Out of memory: the report holds more than " + std::to_string(limits.maxReportBytes) +
                                     " bytes (TESSERA_MAX_REPORT_BYTES)");
    }
    size_t ends = 0;
    ForEachLineEnd(text, ending, [&ends](size_t) { ++ends; });
    const size_t lines = text.empty() ? 0 : ends + 1;
    if (static_cast<int64_t>(lines) > limits.maxReportLines) {
        throw AutomationError(7, "Out of memory: the report holds more than " + std::to_string(limits.maxReportLines) +
                                     " lines (TESSERA_MAX_REPORT_LINES)");
    }
    if (lines > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw AutomationError::Overflow();

    std::vector<size_t> starts;
    try {
        starts.reserve(lines + 1);
    } catch (const std::bad_alloc&) {
        throw AutomationError::OutOfMemory();
    }
    if (lines > 0) {
        starts.push_back(0);
        ForEachLineEnd(text, ending, [&starts, ending](size_t at) { starts.push_back(at + ending); });
        starts.push_back(text.size() + ending);
    }

    m_text = std::move(text);
    m_lineStarts = std::move(starts);
    m_lineEnding = ending;
    m_replaced.clear();
    m_lineCount = static_cast<int64_t>(lines);
    m_hasLines = true;
    ++m_epoch;
}

void PageReader::IndexPages() {
    RequireLines();
    // Messages may release the control that owns this reader; stay alive
    // until the pass has returned.
    const std::shared_ptr<PageReader> keepAlive = weak_from_this().lock();
    forms::MessageQueue& queue = forms::MessageQueue::ForThisThread();
    const uint64_t epoch = ++m_epoch;

    m_pageStarts[1] = 0;
    m_numberOfPages = 1;
    // The line count is read again on every turn: a message may have
    // changed the document.
    for (int64_t i = 0; i < m_lineCount; ++i) {
        queue.PumpPending();
        if (m_epoch != epoch) return;  // a newer load or pass owns the index now
        if (i >= m_lineCount) break;
        if (IsPageBreak(i)) {
            if (m_numberOfPages == kMaxPages) {
                throw LineError(AutomationError::SubscriptOutOfRange(), i, TooManyPages());
            }
            ++m_numberOfPages;
            m_pageStarts[static_cast<size_t>(m_numberOfPages)] = static_cast<int32_t>(i + 1);
        }
        queue.PumpPending();
        if (m_epoch != epoch) return;
    }
}

bool PageReader::IsPageBreakLine(std::string_view line) { return line == kPageBreak; }

bool PageReader::IsPdfMarkerLine(std::string_view line) { return EqualsIgnoringCase(line, kPdfMarker); }

std::string PageReader::TooManyPages() {
    return "more than " + std::to_string(kMaxPages) + " pages: this PageBreak opens one page more than a report holds";
}

bool PageReader::HasPdfMarker() const {
    const int64_t count = NumberOfCommands();
    for (int64_t i = 0; i < kPdfMarkerLines && i < count; ++i) {
        if (IsPdfMarkerLine(LineView(i))) return true;
    }
    return false;
}

size_t PageReader::MemoryBytes() const {
    size_t bytes = sizeof(*this) + m_text.capacity() + m_lineStarts.capacity() * sizeof(size_t);
    for (const auto& [number, line] : m_replaced) {
        // A node: the key, the string object and its heap text, two links.
        bytes += sizeof(number) + sizeof(line) + 2 * sizeof(void*) + (line.capacity() > 15 ? line.capacity() + 1 : 0);
    }
    bytes += m_replaced.bucket_count() * sizeof(void*);
    return bytes;
}

}  // namespace tessera
