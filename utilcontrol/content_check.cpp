/*
 * Decides from the first bytes of a download whether it is the PDF or picture asked for. Take
 * receives each chunk and keeps the head until enough has arrived, Judge throws once on a wrong
 * header, and Finish judges a body that ended too soon. For pictures, Take also keeps a running
 * byte count and throws as soon as the settings' limit is passed.
 */
#include "utilcontrol/content_check.h"

#include <cctype>

#include "platform/automation/automation_error.h"
#include "platform/pictures/picture.h"

namespace kvrutil {
namespace {

// A PDF header may follow a little junk; readers look this far for it.
constexpr size_t kPdfHeaderWindow = 1024;
constexpr size_t kPictureHeader = 8;

// The first bytes as an error text shows them: printable, short.
std::string Shown(std::string_view head) {
    // Shows at most 16 bytes, with non-printing ones as '.', so "<html>\n" appears quoted as
    // "<html>.".
    std::string shown;
    for (size_t i = 0; i < head.size() && i < 16; ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        shown += std::isprint(c) ? static_cast<char>(c) : '.';
    }
    return "\"" + shown + "\"";
}

}  // namespace

ContentCheck::ContentCheck(std::string_view kind, std::string name) : m_name(std::move(name)) {
    if (kind == "PDF") {
        m_kind = Kind::Pdf;
    } else if (kind == "Picture") {
        m_kind = Kind::Picture;
    } else if (!kind.empty()) {
        throw automation::AutomationError::InvalidCall();
    }
    // With no kind there is nothing to judge, so Take never buffers.
    m_judged = m_kind == Kind::Any;
}

void ContentCheck::Take(std::string_view bytes) {
    if (!m_judged) {
        const size_t window = m_kind == Kind::Pdf ? kPdfHeaderWindow : kPictureHeader;
        // Appends only what the window still lacks: with 1000 bytes held and 100 arriving for a
        // PDF, it adds 24; once the window is full, nothing.
        m_head.append(bytes.substr(0, window - std::min(window, m_head.size())));
        // A PDF is judged as soon as the marker appears in the head, even when it spans two
        // chunks, or once 1024 bytes are held; a picture is judged once 8 bytes are held.
        if (m_kind == Kind::Pdf ? (m_head.find("%PDF-") != std::string::npos || m_head.size() >= window)
                                : m_head.size() >= window) {
            Judge(false);
        }
    }
    // Counted for every chunk, after judging too.
    if (m_kind == Kind::Picture) {
        m_total += static_cast<int64_t>(bytes.size());
        if (std::string why = pictures::BytesRefusal(m_total); !why.empty()) throw pictures::PictureError(m_name, why);
    }
}

bool ContentCheck::IsRefusal(int number) { return number == kInvalidFormat || number == pictures::kInvalidPicture; }

void ContentCheck::Finish() {
    // A body shorter than the window is judged here, for example a 3-byte picture.
    if (!m_judged) Judge(true);
}

void ContentCheck::Judge(bool atEnd) {
    // Set before any throw, so Take never judges again after a refusal.
    m_judged = true;
    if (m_kind == Kind::Pdf && m_head.find("%PDF-") == std::string::npos) {
        throw automation::AutomationError(ContentCheck::kInvalidFormat, "Invalid file format: the answer is not a PDF file; it begins " +
                                                              Shown(m_head));
    }
    pictures::Format format{};
    if (m_kind == Kind::Picture && !pictures::SniffFormat(m_head, format)) {
        throw automation::AutomationError(ContentCheck::kInvalidFormat, std::string("Invalid file format: the answer is not a BMP, GIF, JPEG "
                                                                      "or PNG picture; it begins ") +
                                                              (atEnd && m_head.empty() ? "with nothing" : Shown(m_head)));
    }
}

}  // namespace kvrutil
