/*
 * Turns an errno value into the automation error a script sees. The number and message are chosen
 * by the kind of failure, and the path and the system's text for that errno are added to every
 * message.
 */
#include "platform/files/file_error.h"

#include <cerrno>
#include <cstring>

namespace files {

automation::AutomationError FileError(int error, const std::string& path) {
    // For example, ENOENT on /tmp/x gives 76 and "Path not found: /tmp/x (" followed by the
    // system's text and ")".
    std::string detail = ": " + path + " (" + std::strerror(error) + ")";
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {76, "Path not found" + detail};
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return {70, "Permission denied" + detail};
    case ENAMETOOLONG:
        return {52, "Bad file name or number" + detail};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // a file-size limit stops the file as a full disk would
        return {61, "Disk full" + detail};
    default:
        return {75, "Path/File access error" + detail};
    }
}

}  // namespace files
