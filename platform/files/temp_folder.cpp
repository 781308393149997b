#include "platform/files/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"

namespace files {
namespace {

using automation::AutomationError;

AutomationError AccessError(const std::filesystem::path& folder, const char* why) {
    return AutomationError(75, "Path/File access error: temporary folder " + folder.string() + " " + why);
}

// Makes the folder when missing, then checks what is really there through a
// descriptor opened without following a link, so the check and the folder
// cannot be told apart by a swap between the two.
void EnsurePrivate(const std::filesystem::path& folder, mode_t forbiddenBits) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw AccessError(folder, "cannot be made");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw AccessError(folder, "is not a folder (or is a symbolic link)");
    struct stat st {};
    const bool statOk = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statOk || !S_ISDIR(st.st_mode)) throw AccessError(folder, "is not a folder");
    if (st.st_uid != ::geteuid()) throw AccessError(folder, "belongs to another user");
    if ((st.st_mode & forbiddenBits) != 0) throw AccessError(folder, "is open to other users");
}

// $XDG_RUNTIME_DIR counts only when it is what it should be: an absolute
// path to a real folder of this user that nobody else can enter.
bool IsUsableRuntimeFolder(const char* value) {
    if (value == nullptr || value[0] != '/') return false;
    struct stat st {};
    return ::lstat(value, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::filesystem::path PrivateTempFolder() {
    const std::filesystem::path& configured = settings::Current().tempFolder;
    if (!configured.empty()) {
        EnsurePrivate(configured, S_IWGRP | S_IWOTH);
        return configured;
    }
    std::filesystem::path base = "/tmp";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* tmpdir = std::getenv("TMPDIR");
    if (IsUsableRuntimeFolder(runtime)) {
        base = runtime;
    } else if (tmpdir != nullptr && tmpdir[0] == '/') {
        base = tmpdir;
    }
    std::filesystem::path folder = base / ("tessera-" + std::to_string(::geteuid()));
    EnsurePrivate(folder, S_IRWXG | S_IRWXO);
    return folder;
}

}  // namespace files
