#pragma once
// Opening a document with the desktop's default application: the open
// command of the settings (xdg-open unless changed) started with the path as
// its one argument, never through a shell, not waited for.

#include <string>

namespace shell {

// True when the command could be started; what it then does is its own affair.
bool OpenDocument(const std::string& path);

}  // namespace shell
