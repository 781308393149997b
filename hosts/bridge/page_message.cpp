/*
 * Makes the first pass over a page's text message. It parses the text once while watching its
 * depth, then returns either a refusal with its error reply or the message's kind and id.
 * ErrorReply builds the JSON error that each refusal carries.
 */
#include "hosts/bridge/page_message.h"

namespace bridge {

using nlohmann::json;

PageMessage SortPageMessage(const std::string& text) {
    bool tooDeep = false;
    // The parser itself keeps its own stack; only the depth is watched.
    const json message = json::parse(
        text,
        [&tooDeep](int depth, json::parse_event_t, json&) {
            if (depth > kMostNesting) tooDeep = true;
            // Returning false drops the element, and once one level passes the limit every later
            // call returns false too. The false passed to parse turns bad input into a discarded
            // value instead of an exception.
            return !tooDeep;
        },
        false);
    PageMessage sorted;
    // Depth is checked before is_discarded, so a message nested too deep gets its own reply rather
    // than the not-an-object one.
    if (tooDeep) {
        sorted.reply = ErrorReply(nullptr, 5, "Invalid procedure call or argument: nested deeper than " +
                                                  std::to_string(kMostNesting) + " levels");
        return sorted;
    }
    if (message.is_discarded() || !message.is_object()) {
        sorted.reply = ErrorReply(nullptr, 5, "Invalid procedure call or argument: not a JSON object");
        return sorted;
    }
    // A missing id stays null; an id of any JSON type is copied as is, so "id": "x" stays a
    // string.
    if (const auto id = message.find("id"); id != message.end()) sorted.id = *id;
    sorted.kind = IsAnswer(message) ? PageMessage::Kind::Answer : PageMessage::Kind::Request;
    return sorted;
}

bool IsAnswer(const json& message) {
    if (!message.is_object()) return false;
    const auto op = message.find("op");
    return op != message.end() && op->is_string() && op->get_ref<const std::string&>() == "answer";
}

std::string ErrorReply(const json& id, int number, const std::string& description) {
    // The replace handler substitutes invalid UTF-8 in the description instead of letting dump
    // throw; the id is echoed as the page sent it.
    return json{{"id", id}, {"error", {{"number", number}, {"description", description}}}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

}  // namespace bridge
