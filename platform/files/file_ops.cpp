#include "platform/files/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/descriptor.h"

namespace files {
namespace {

// Paths go to the system as C strings: one with a NUL inside would name
// something else than the caller sees.
bool HasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

void RemoveIfNotFolder(int dirFd, const char* name) {
    // Without AT_REMOVEDIR a folder is refused (EISDIR): no look first.
    ::unlinkat(dirFd, name, 0);
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    size_t p = 0;
    size_t n = 0;
    size_t starAt = std::string_view::npos;  // pattern position after the last "*"
    size_t starName = 0;                     // name position that "*" has reached
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = ++p;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void DeleteQuietly(std::string_view path) noexcept {
    try {
        if (path.empty() || HasNul(path)) return;
        const size_t slash = path.rfind('/');
        const std::string_view folderPart = slash == std::string_view::npos ? std::string_view(".")
                                            : slash == 0                    ? std::string_view("/")
                                                                            : path.substr(0, slash);
        const std::string folder(folderPart);
        const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
        if (name.empty() || name == "." || name == "..") return;

        const bool wildcard = name.find_first_of("*?") != std::string::npos;
        // Most deletes are of work files already gone: one look settles those.
        struct stat st {};
        if (!wildcard && ::lstat(std::string(path).c_str(), &st) != 0 && errno == ENOENT) return;
        Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.Get() < 0) return;
        if (!wildcard) {
            RemoveIfNotFolder(dir.Get(), name.c_str());
            return;
        }

        // Collect first: removing entries while reading the folder may skip some.
        std::vector<std::string> matches;
        {
            Descriptor listing(::dup(dir.Get()));
            if (listing.Get() < 0) return;
            DIR* stream = ::fdopendir(listing.Get());
            if (stream == nullptr) return;
            listing.Release();
            while (const dirent* entry = ::readdir(stream)) {
                const std::string_view entryName = entry->d_name;
                if (entryName == "." || entryName == "..") continue;
                if (MatchesWildcard(name, entryName)) matches.emplace_back(entryName);
            }
            ::closedir(stream);
        }
        for (const std::string& match : matches) RemoveIfNotFolder(dir.Get(), match.c_str());
    } catch (...) {
        // Quiet by contract.
    }
}

CreateResult CreateNewFile(std::string_view path) noexcept {
    try {
        if (path.empty() || HasNul(path)) return CreateResult::Failed;
        const std::string p(path);
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
        ::close(fd);
        return CreateResult::Created;
    } catch (...) {
        return CreateResult::Failed;
    }
}

bool IsReadableFile(std::string_view path) noexcept {
    try {
        if (path.empty() || HasNul(path)) return false;
        const std::string p(path);
        // Non-blocking, so that a named pipe answers at once instead of waiting for a writer.
        Descriptor fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.Get() < 0) return false;
        struct stat st {};
        return ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
    } catch (...) {
        return false;
    }
}

}  // namespace files
