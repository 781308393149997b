/*
 * Keeps the trusted origins in one text file. List reads the file afresh on every call: it
 * normalises each line, skips lines that are not origins and drops repeats. Add and Remove read
 * that list, change it and hand the whole list to Write. Write builds a sibling ".new" file and
 * renames it over the store, so the file is replaced in one step.
 */
#include "hosts/bridge/trust_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "hosts/bridge/origin.h"
#include "platform/automation/automation_error.h"
#include "platform/files/regular_file.h"

namespace bridge {
namespace {

namespace fs = std::filesystem;

// Nobody trusts thousands of sites: a larger file is refused, not read.
constexpr int64_t kLongestFile = 256 * 1024;

// Only absolute values count. XDG_CONFIG_HOME comes first, then HOME plus ".config"; if neither is
// absolute, it throws 76.
fs::path ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/') return fs::path(xdg);
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') return fs::path(home) / ".config";
    throw automation::AutomationError(76, "Path not found: neither XDG_CONFIG_HOME nor HOME names a folder");
}

std::string Normal(const std::string& origin) {
    auto normal = NormaliseOrigin(origin);
    if (!normal) throw automation::AutomationError(5, "Not an origin (scheme://host[:port], http or https): " + origin);
    return *normal;
}

}  // namespace

TrustStore::TrustStore() : m_file(ConfigFolder() / "tessera" / "trusted-origins") {}

std::vector<std::string> TrustStore::List() const {
    std::string text;
    try {
        // A regular file only: a named pipe or a device put in its place
        // must not block the bridge or fill its memory.
        text = files::ReadRegularFile(m_file, kLongestFile);
    } catch (const automation::AutomationError& e) {
        // A missing file means no site is trusted. Every other read failure, such as a file that
        // is too large or not a regular file, is passed on.
        if (e.Number() == automation::AutomationError::FileNotFound().Number()) return {};  // no site trusted yet
        throw;
    }
    std::vector<std::string> origins;
    std::string_view rest(text);
    // A last line without a newline is still read, and 175 strips the carriage return of CRLF
    // files.
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto normal = NormaliseOrigin(line)) {
            // Only the first copy of each origin is kept, in file order, so the next Write also
            // drops the repeats.
            if (std::find(origins.begin(), origins.end(), *normal) == origins.end()) origins.push_back(*normal);
        }
    }
    return origins;
}

// Compares exactly, so the caller must pass the normal form; the file is read again for each
// check.
bool TrustStore::IsTrusted(const std::string& normalOrigin) const {
    const auto origins = List();
    return std::find(origins.begin(), origins.end(), normalOrigin) != origins.end();
}

std::string TrustStore::Add(const std::string& origin) {
    const std::string normal = Normal(origin);
    auto origins = List();
    // An origin that is already trusted is not written again; Add still returns its normal form.
    if (std::find(origins.begin(), origins.end(), normal) == origins.end()) {
        origins.push_back(normal);
        Write(origins);
    }
    return normal;
}

bool TrustStore::Remove(const std::string& origin) {
    const std::string normal = Normal(origin);
    auto origins = List();
    const auto it = std::find(origins.begin(), origins.end(), normal);
    if (it == origins.end()) return false;
    origins.erase(it);
    Write(origins);
    return true;
}

void TrustStore::Write(const std::vector<std::string>& origins) const {
    std::error_code ec;
    fs::create_directories(m_file.parent_path(), ec);
    if (ec) throw automation::AutomationError(75, "Path/File access error: cannot make " + m_file.parent_path().string());
    ::chmod(m_file.parent_path().c_str(), 0700);
    const fs::path temp = m_file.string() + ".new";
    // With O_NOFOLLOW, a symbolic link placed at the ".new" path is not followed; the new file is
    // readable by its owner only.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw automation::AutomationError(75, "Path/File access error: cannot write " + temp.string());
    std::string text;
    for (const auto& origin : origins) text += origin + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The result flag is kept across steps, so fsync and close run even after a short write.
    // Rename happens only when all three steps succeed; otherwise the temporary file is removed.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), m_file.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw automation::AutomationError(75, "Path/File access error: cannot write " + m_file.string());
    }
}

}  // namespace bridge
