/*
 * Answers, for one MIME type, whether any desktop application is associated with it and which one
 * is the default, together with that application's Exec line, following the XDG mime-apps and
 * desktop-entry conventions. XdgFolders::FromEnvironment turns the XDG_* variables, with their
 * standard fallbacks, into the applications folders and the mimeapps.list files, ordered by
 * precedence. LookUpMimeType lists the desktop files once and walks the lists, collecting
 * defaults, added associations and removed associations. It then adds installed desktop files that
 * declare the type and picks the default from the result. All file reading goes through
 * ReadKeyFile, which refuses anything that is not a regular file within kMaxFileBytes.
 */
#include "platform/shell/mime_associations.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

namespace shell {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give "", so both take the fallback.
    return value != nullptr ? value : "";
}

std::vector<fs::path> SplitDirs(const std::string& list, const char* fallback) {
    std::vector<fs::path> dirs;
    // An empty list takes the fallback. "/a::b:/c" yields /a and /c, with the empty and relative
    // parts dropped.
    std::string_view rest = list.empty() ? std::string_view(fallback) : std::string_view(list);
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view part = rest.substr(0, colon);
        // Relative entries are invalid by the rules and ignored.
        if (!part.empty() && part.front() == '/') dirs.emplace_back(part);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return dirs;
}

fs::path HomeRelative(const std::string& value, const char* underHome) {
    // An absolute value is used as it stands, while an empty or relative one is replaced by
    // $HOME/underHome. Without HOME the path is empty, and callers skip it.
    if (!value.empty() && value.front() == '/') return value;
    const std::string home = Env("HOME");
    if (home.empty()) return {};
    return fs::path(home) / underHome;
}

// A key file read whole, bounded: group name -> key -> value.
struct KeyFile {
    // Vectors keep file order, and with a repeated group or key the first one found answers.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> groups;

    const std::vector<std::pair<std::string, std::string>>* Group(std::string_view name) const {
        for (const auto& g : groups) {
            if (g.first == name) return &g.second;
        }
        return nullptr;
    }
    std::string Value(std::string_view group, std::string_view key) const {
        if (const auto* g = Group(group)) {
            for (const auto& kv : *g) {
                if (kv.first == key) return kv.second;
            }
        }
        // A missing group or key reads as empty, the same as an empty value.
        return {};
    }
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    // The trailing '\r' is dropped, so files with CRLF line ends read the same.
    return s;
}

bool ReadKeyFile(const fs::path& path, KeyFile& file) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto size = fs::file_size(path, ec);
    // A failed size query or an oversize file is refused before any reading.
    if (ec || size > kMaxFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = Trim(line);
        if (l.empty() || l.front() == '#') continue;
        // A trimmed line in brackets opens a group: "[Default Applications]" gives the group
        // "Default Applications".
        if (l.front() == '[' && l.back() == ']') {
            file.groups.emplace_back(std::string(l.substr(1, l.size() - 2)), decltype(file.groups)::value_type::second_type{});
            continue;
        }
        size_t eq = l.find('=');
        // Lines without '=' and keys before any group are skipped. Keys and values are trimmed but
        // not unescaped, and a localized key such as "Name[de]" stays a key of its own.
        if (eq == std::string_view::npos || file.groups.empty()) continue;
        file.groups.back().second.emplace_back(std::string(Trim(l.substr(0, eq))), std::string(Trim(l.substr(eq + 1))));
    }
    // True once the file has opened, whatever its lines held.
    return true;
}

std::vector<std::string> SplitList(std::string_view value) {
    std::vector<std::string> items;
    while (!value.empty()) {
        size_t semi = value.find(';');
        std::string_view item = Trim(value.substr(0, semi));
        // "a.desktop; ;b.desktop;" gives a.desktop and b.desktop, because empty items are dropped.
        if (!item.empty()) items.emplace_back(item);
        value = semi == std::string_view::npos ? std::string_view() : value.substr(semi + 1);
    }
    return items;
}

bool Contains(const std::vector<std::string>& items, std::string_view wanted) {
    for (const auto& item : items) {
        if (item == wanted) return true;
    }
    return false;
}

// The desktop files of the applications folders, by desktop file id (the
// path below the folder with "/" turned into "-"); the first folder that
// holds an id wins.
struct DesktopFile {
    std::string id;
    fs::path path;
};

std::vector<DesktopFile> ListDesktopFiles(const std::vector<fs::path>& applicationDirs) {
    std::vector<DesktopFile> found;
    std::set<std::string> seen;
    size_t visited = 0;
    for (const fs::path& dir : applicationDirs) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Every entry visited counts, folders and non-desktop files included. Reaching the
            // limit ends the whole listing and returns what was found so far.
            if (++visited > kMaxDesktopFiles) return found;
            // Entries deeper than depth 3, where a folder's direct children are depth 0, are
            // skipped and not descended into.
            if (it.depth() > 3) {
                it.disable_recursion_pending();
                continue;
            }
            const fs::path& p = it->path();
            if (p.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            // "kde/foo.desktop" below a folder becomes the id "kde-foo.desktop".
            std::string id = p.lexically_relative(dir).string();
            for (char& c : id) {
                if (c == '/') c = '-';
            }
            // The first folder in applicationDirs order keeps an id, and the same id in a later
            // folder is ignored.
            if (seen.insert(id).second) found.push_back({id, p});
        }
    }
    return found;
}

const DesktopFile* FindDesktop(const std::vector<DesktopFile>& files, std::string_view id) {
    for (const auto& f : files) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

std::string ExecOf(const DesktopFile& desktop) {
    KeyFile file;
    if (!ReadKeyFile(desktop.path, file)) return {};
    // The Exec value is returned as the file writes it, and is empty when the file cannot be read
    // or has no Exec key.
    return file.Value("Desktop Entry", "Exec");
}

}  // namespace

XdgFolders XdgFolders::FromEnvironment() {
    XdgFolders folders;
    std::vector<fs::path> configDirs;
    // Order sets precedence: the user's config folder comes first, then XDG_CONFIG_DIRS (default
    // /etc/xdg), then the applications folders with the user's data folder first.
    const fs::path configHome = HomeRelative(Env("XDG_CONFIG_HOME"), ".config");
    if (!configHome.empty()) configDirs.push_back(configHome);
    for (auto& d : SplitDirs(Env("XDG_CONFIG_DIRS"), "/etc/xdg")) configDirs.push_back(d);

    const fs::path dataHome = HomeRelative(Env("XDG_DATA_HOME"), ".local/share");
    if (!dataHome.empty()) folders.applicationDirs.push_back(dataHome / "applications");
    for (auto& d : SplitDirs(Env("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
        folders.applicationDirs.push_back(d / "applications");
    }

    // Each config folder's mimeapps.list ranks above every applications folder's list.
    for (auto& d : configDirs) folders.mimeappsLists.push_back(d / "mimeapps.list");
    for (auto& d : folders.applicationDirs) folders.mimeappsLists.push_back(d / "mimeapps.list");
    return folders;
}

MimeAssociation LookUpMimeType(const std::string& mimeType, const XdgFolders& folders) {
    MimeAssociation answer;
    try {
        // The listing is made once and shared by the MimeType scan below and by pick.
        const std::vector<DesktopFile> desktops = ListDesktopFiles(folders.applicationDirs);

        // Walk the lists from the highest precedence down: a removal hides
        // the application from this list and every lower one.
        std::vector<std::string> defaults;
        std::vector<std::string> associated;
        std::set<std::string> removed;
        for (const fs::path& listPath : folders.mimeappsLists) {
            KeyFile list;
            if (!ReadKeyFile(listPath, list)) continue;
            // Defaults are gathered from every list in precedence order, so the highest list's
            // entries come first.
            for (const auto& id : SplitList(list.Value("Default Applications", mimeType))) defaults.push_back(id);
            for (const auto& id : SplitList(list.Value("Added Associations", mimeType))) {
                if (!removed.contains(id)) associated.push_back(id);
            }
            for (const auto& id : SplitList(list.Value("Removed Associations", mimeType))) removed.insert(id);
        }
        // Installed desktop files whose MimeType names the type are appended after the lists'
        // added associations, in listing order, skipping removed ids and ids already listed. The
        // match is exact, with no wildcards.
        for (const DesktopFile& desktop : desktops) {
            if (removed.contains(desktop.id) || Contains(associated, desktop.id)) continue;
            KeyFile file;
            if (!ReadKeyFile(desktop.path, file)) continue;
            if (Contains(SplitList(file.Value("Desktop Entry", "MimeType")), mimeType)) associated.push_back(desktop.id);
        }

        for (const auto& id : defaults) {
            // A default counts even when its desktop file is not installed, as long as no list
            // removed it.
            if (!removed.contains(id)) answer.anyAssociated = true;
        }
        if (!associated.empty()) answer.anyAssociated = true;

        // The default is the first listed one that is installed, else the
        // most preferred associated one.
        auto pick = [&](const std::vector<std::string>& ids) {
            for (const auto& id : ids) {
                if (const DesktopFile* desktop = FindDesktop(desktops, id)) {
                    answer.defaultApplication = id;
                    answer.defaultExec = ExecOf(*desktop);
                    return true;
                }
            }
            return false;
        };
        // Worked through: defaults [a.desktop, b.desktop] with only b installed picks b. With
        // neither installed, the first installed associated id is picked, and with none at all
        // defaultApplication stays empty.
        if (!pick(defaults)) pick(associated);
    } catch (...) {
        // Whatever could not be read counts as absent.
    }
    // After an exception, the answer keeps only the fields set before it was thrown.
    return answer;
}

}  // namespace shell
