#pragma once
// A file that cannot be opened or written, as the automation error a
// script sees: the number of the kind of failure (76 path not found, 70
// permission denied, 52 bad file name, 61 disk full, 75 otherwise), the
// file and the system's reason ("Disk full: /tmp/x.pdf (No space left on
// device)").

#include <string>

#include "platform/automation/automation_error.h"

namespace files {

automation::AutomationError FileError(int error, const std::string& path);

}  // namespace files
