/*
 * Refuses a path holding a NUL byte with error 52 before handing out its C string, which would
 * otherwise end at that byte.
 */
#include "platform/files/native_path.h"

#include "platform/automation/automation_error.h"

namespace files {

void CheckPathText(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        throw automation::AutomationError(52, "Bad file name or number: the path holds a NUL byte");
    }
}

const char* NativePath(const std::filesystem::path& path) {
    CheckPathText(path.native());
    return path.c_str();
}

}  // namespace files
