#pragma once
// What the command-line host does with the page control beyond its dispatch
// interface: the host owns the screen, so it loads local report files and
// writes the screen picture itself, through the C++ face of the object that
// CreateObject made.

#include <filesystem>

#include "platform/automation/dispatch.h"

namespace cli {

// Loads a local report file with the same split and page index as a
// download, without the 16-bit line limit of the host-fed route.
// Fails with 438 when the object is not the page control.
void LoadReportFile(automation::Dispatch& control, const std::filesystem::path& file);

int32_t NumberOfPages(automation::Dispatch& control);

// Writes the screen picture as PNG.
void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file);

}  // namespace cli
