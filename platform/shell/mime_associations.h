#pragma once
// The desktop's file-type associations by the XDG rules: mimeapps.list in
// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS and the applications folders of
// $XDG_DATA_HOME and $XDG_DATA_DIRS, in that precedence, and the .desktop
// files of those applications folders. Reading is bounded: files larger
// than kMaxFileBytes are skipped and at most kMaxDesktopFiles desktop files
// are looked at. Never fails: what cannot be read counts as absent.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace shell {

inline constexpr size_t kMaxFileBytes = 1 << 20;
inline constexpr size_t kMaxDesktopFiles = 20000;

struct MimeAssociation {
    // The desktop file id and Exec line of the default application; empty
    // when no installed application is the default or associated.
    std::string defaultApplication;
    std::string defaultExec;
    // Some application is associated with the type: listed as its default or
    // as an added association, or a desktop file names it in MimeType; less
    // those listed under Removed Associations.
    bool anyAssociated = false;
};

// The folders in precedence order, from the environment (with the XDG
// defaults for unset or empty variables).
struct XdgFolders {
    std::vector<std::filesystem::path> mimeappsLists;   // candidate mimeapps.list files
    std::vector<std::filesystem::path> applicationDirs; // candidate applications folders
    static XdgFolders FromEnvironment();
};

MimeAssociation LookUpMimeType(const std::string& mimeType, const XdgFolders& folders = XdgFolders::FromEnvironment());

}  // namespace shell
