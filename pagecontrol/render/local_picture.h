#pragma once
// Which pictures an Image line may read from the local disk: only a report
// read from a local file may name them, by paths inside its own folder.
// Drawing and the report checker decide it here alike.

#include <filesystem>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/internet/web_url.h"

namespace tessera::render {

// An http or https URL (in any letter case) is downloaded; anything else
// names a local file.
using internet::IsWebUrl;

// The file a local picture's path names inside the report's folder (empty
// for a report with no folder). Fails with 53 (no folder, or no such file),
// 70 (a path that leaves the folder) or 52 (a name that is no path), naming
// the picture.
std::string LocalPictureFile(const std::filesystem::path& reportFolder, const std::string& url);

// A picture error told in terms of the address the report gave, not of the
// file the picture went through on its way.
automation::AutomationError NamingThePicture(const automation::AutomationError& error, const std::string& file,
                                             const std::string& url);

}  // namespace tessera::render
