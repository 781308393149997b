#pragma once
// What the command-line host does with the page control beyond its dispatch
// interface: the host owns the screen, so it loads local report files and
// writes the screen picture itself, through the C++ face of the object that
// CreateObject made.

#include <filesystem>
#include <string>

#include "platform/automation/dispatch.h"

namespace cli {

// Loads a local report file with the same split and page index as a
// download, without the 16-bit line limit of the host-fed route. The
// report's folder goes with it: its pictures may be named by paths inside
// that folder. Fails with 438 when the object is not the page control.
void LoadReportFile(automation::Dispatch& control, const std::filesystem::path& file);

// Loads SOURCE, an http(s) URL or a local report file. A server that
// answers the report with a status of 400 or more fails the load with a
// message naming the URL and the status ("HTTP 404 Not Found"): the host
// must not show, print or convert the server's error page as the report.
void LoadSource(automation::Dispatch& control, const std::string& source);

int32_t NumberOfPages(automation::Dispatch& control);

// Writes the screen picture as PNG.
void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file);

}  // namespace cli
