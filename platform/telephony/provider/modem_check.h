#pragma once
// The check that tells a data modem from any other serial device: "ATE0",
// then "AT" answered by "OK". The modem's name is the first line of its
// "ATI" answer that is not an echo of the command, "OK" or "ERROR".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/telephony/provider/serial_line.h"

namespace telephony {

// Every line of a modem's answer is cut to this many bytes; a name too.
inline constexpr size_t kModemLineLimit = 200;

// The modem's name ("" when its identification says nothing), or nothing
// when the device does not answer as a modem before the deadline.
std::optional<std::string> CheckModem(SerialLine& line, SerialLine::Clock::time_point deadline);

// A line's name as lists show it: control bytes (line breaks too) dropped,
// "^" (the separator of name lists) made a space, cut to kModemLineLimit.
// Names the modem gives and names made from a device's path alike.
std::string ShownName(std::string_view raw);

// The lines of an answer to `command`, without echoes and empty lines;
// `final` receives the closing "OK" or "ERROR", or "" when none came.
struct ModemReply {
    std::vector<std::string> lines;
    std::string final;
};

// Splits the bytes of an answer into its lines: CR and LF end a line,
// control bytes are dropped, "^" (the separator of name lists) becomes a space.
class ReplyParser {
public:
    explicit ReplyParser(std::string command) : m_command(std::move(command)) {}
    // Takes more bytes; true once the closing line has arrived.
    bool Feed(std::string_view bytes);
    const ModemReply& Reply() const { return m_reply; }

private:
    void EndLine();

    std::string m_command;
    std::string m_line;
    ModemReply m_reply;
};

}  // namespace telephony
