#pragma once
// A page's message as the bridge first reads it, before a worker runs it:
// refused at once when it is no JSON object or nests too deep, else an
// answer to a question the worker asked, or a request.

#include <nlohmann/json.hpp>

#include <string>

namespace bridge {

// The version of the messages between tessera.js (its PROTOCOL) and the
// bridge, named in the worker's greeting.
inline constexpr int kProtocolVersion = 2;

// Deeper JSON is refused: copying or printing a value recurses once per
// level, and a message of a megabyte can nest half a million deep.
inline constexpr int kMostNesting = 64;

struct PageMessage {
    enum class Kind { Request, Answer, Refused };
    Kind kind = Kind::Refused;
    nlohmann::json id;  // the request's id; null when it has none
    std::string reply;  // Refused: the error reply for the page
};

PageMessage SortPageMessage(const std::string& text);

// An answer: a JSON object whose op is the string "answer". Never throws,
// whatever the op holds.
bool IsAnswer(const nlohmann::json& message);

// The error reply to a request, as the page reads it.
std::string ErrorReply(const nlohmann::json& id, int number, const std::string& description);

}  // namespace bridge
