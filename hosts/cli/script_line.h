#pragma once
// One line of a host script: `Method` or `Method arg, arg, ...`, arguments
// being "double-quoted strings" (with \" and \\ escapes) or numbers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace cli {

struct ScriptLine {
    enum class Kind { Skip, Call, SyntaxError };
    Kind kind = Kind::Skip;
    std::string method;  // as written; may be empty for a syntax error
    std::vector<automation::Variant> args;
};

// Blank lines and lines whose first non-blank character is ' are skipped.
ScriptLine ParseScriptLine(std::string_view line);

}  // namespace cli
