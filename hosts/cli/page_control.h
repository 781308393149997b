#pragma once
// What the command-line host does with the page control beyond its dispatch
// interface: the host owns the screen, so it writes the screen picture
// itself, through the C++ face of the object that
// CreateObject made.

#include <filesystem>

#include "platform/automation/dispatch.h"

namespace cli {

int32_t NumberOfPages(automation::Dispatch& control);

// Writes the screen picture as PNG.
void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file);

}  // namespace cli
