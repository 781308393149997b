// A host script through the script runner, against an object with a method
// of each kind.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "hosts/cli/script_line.h"
#include "hosts/cli/script_runner.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"

namespace {

// A dispatch object with one method of each kind: one echoing text, one adding two values of
// different widths, one that always throws and one returning an empty value.
class Target final : public automation::DispatchObject {
public:
    Target() {
        using automation::Arguments;
        using automation::Variant;
        // The count after each name matches how many entries of a its lambda reads: one for Echo,
        // two for Sum, none for Fail and Nothing.
        m_dispatch.Add(1, "Echo", 1, automation::kNoFlags, [](Arguments a) { return Variant(a[0].ToString()); })
            .Add(2, "Sum", 2, automation::kNoFlags, [](Arguments a) { return Variant(a[0].ToInt32() + static_cast<int32_t>(a[1].ToInt16())); })
            .Add(3, "Fail", 0, automation::kNoFlags, [](Arguments) -> Variant { throw automation::AutomationError::InvalidCall(); })
            .Add(4, "Nothing", 0, automation::kNoFlags, [](Arguments) { return Variant(); });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Isolate();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Target target;
    std::istringstream script(text);
    std::ostringstream out;
    // Output and errors share one stream that is never read; the same text is then parsed once
    // more as a single script line.
    cli::RunScript(target, script, out, out, "fuzz");
    (void)cli::ParseScriptLine(text);
    return 0;
}
