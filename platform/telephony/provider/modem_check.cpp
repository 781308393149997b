#include "platform/telephony/provider/modem_check.h"

#include <strings.h>

namespace telephony {
namespace {

// Lines kept of one answer: enough for any identification, bounded for a
// device that talks without end.
constexpr size_t kMaxReplyLines = 16;
constexpr size_t kReadChunk = 256;

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Sends one command and collects its answer until the closing line or the deadline.
ModemReply Command(SerialLine& line, const std::string& command, SerialLine::Clock::time_point deadline) {
    ReplyParser parser(command);
    if (!line.Write(command + "\r", deadline)) return parser.Reply();
    for (;;) {
        std::string bytes = line.Read(kReadChunk, deadline);
        if (bytes.empty()) return parser.Reply();
        if (parser.Feed(bytes)) return parser.Reply();
    }
}

// Adds one byte of a name: control bytes are dropped, "^" becomes a space.
void AppendNameByte(std::string& name, char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || name.size() >= kModemLineLimit) return;
    name += c == '^' ? ' ' : c;
}

}  // namespace

std::string ShownName(std::string_view raw) {
    std::string name;
    for (char c : raw) AppendNameByte(name, c);
    return name;
}

bool ReplyParser::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (!m_reply.final.empty()) return true;
        if (c == '\r' || c == '\n') {
            EndLine();
        } else {
            AppendNameByte(m_line, c);
        }
    }
    return !m_reply.final.empty();
}

void ReplyParser::EndLine() {
    std::string text = Trim(m_line);
    m_line.clear();
    if (text.empty() || ::strcasecmp(text.c_str(), m_command.c_str()) == 0) return;
    if (text == "OK" || text == "ERROR") {
        m_reply.final = text;
    } else if (m_reply.lines.size() < kMaxReplyLines) {
        m_reply.lines.push_back(text);
    }
}

std::optional<std::string> CheckModem(SerialLine& line, SerialLine::Clock::time_point deadline) {
    line.DiscardInput();
    // Echo off first, so the answers that follow hold no copy of the command;
    // a modem that echoes all the same is still understood.
    if (Command(line, "ATE0", deadline).final.empty()) return std::nullopt;
    if (Command(line, "AT", deadline).final != "OK") return std::nullopt;
    ModemReply identity = Command(line, "ATI", deadline);
    return identity.lines.empty() ? std::string() : identity.lines.front();
}

}  // namespace telephony
