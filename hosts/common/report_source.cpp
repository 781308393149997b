/*
 * Reads the report sources the command line names, names them in messages and job titles, and
 * loads them into the page control. Text arrives through one chunked reader (ReadStreamInPieces)
 * for standard input and FIFOs, or through the platform's regular-file reader for named files.
 * Each is bounded by a byte count, and both whole-text readers just append the pieces. LoadSource
 * is the entry point: a local source is read here and handed over as text with its pictures'
 * folder, while a URL is fetched by the control and then its HTTP status is checked.
 */
#include "hosts/common/report_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>

#include "hosts/common/command_error.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/files/regular_file.h"
#include "platform/internet/http_status.h"
#include "platform/internet/web_url.h"
#include "platform/settings/settings.h"

namespace cli {

// Joins the name and the system's wording, for example "a.txt: No such file or directory".
std::string SystemReason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

namespace {

// The unsigned cast keeps bytes 0x80 and above, which are negative as char, from counting as
// control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A control character inside $'...', as the shell reads it back.
void AppendEscaped(std::string& out, char c) {
    // Two characters per escape, so byte 9 (tab) starts at 2 * (9 - 7) = 4 and gives "\t".
    static constexpr std::string_view kNamed = "\\a\\b\\t\\n\\v\\f\\r";  // bytes 7 to 13
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 7 && byte <= 13) {
        out += kNamed.substr(2 * (byte - 7), 2);
        return;
    }
    // Any other control byte is written as three octal digits, for example byte 1 as \001. Eight
    // bytes hold the backslash, the digits and the NUL.
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    out += octal;
}

// A stream read to its end in pieces, of at most mostBytes.
void ReadStreamInPieces(int fd, const std::string& name, int64_t mostBytes, std::string_view limitName,
                        const std::function<void(std::string_view)>& take) {
    // A generator piping into us is read to its end, up to the bound.
    char buffer[1 << 16];
    // The running total is checked after each read, so at most one buffer past the bound is read.
    // With mostBytes 100 and two reads of 64, done reaches 128 and the call throws before the
    // second piece is handed to take.
    int64_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return;
        if (n < 0) {
            // A read cut short by a signal is retried, not reported.
            if (errno == EINTR) continue;
            throw CommandError(SystemReason(name, errno));
        }
        done += n;
        if (done > mostBytes) {
            throw CommandError(name + ": more than " + std::to_string(mostBytes) + " bytes" +
                               (limitName.empty() ? std::string() : " (" + std::string(limitName) + ")"));
        }
        take(std::string_view(buffer, static_cast<size_t>(n)));
    }
}

}  // namespace

std::string QuotedName(std::string_view name) {
    // A name with no control character that doesn't start with a quote is shown as it is.
    if (!name.starts_with('\'') && std::none_of(name.begin(), name.end(), IsControl)) return std::string(name);
    // Runs of plain characters in '...', a quote as \', control characters in $'...'.
    std::string out;
    // For example, a'b becomes 'a'\''b': the run "a" is quoted, the quote is escaped, then the run
    // "b" is quoted.
    for (size_t i = 0; i < name.size();) {
        if (name[i] == '\'') {
            out += "\\'";
            ++i;
        } else if (IsControl(name[i])) {
            out += "$'";
            for (; i < name.size() && IsControl(name[i]); ++i) AppendEscaped(out, name[i]);
            out += '\'';
        } else {
            out += '\'';
            for (; i < name.size() && name[i] != '\'' && !IsControl(name[i]); ++i) out += name[i];
            out += '\'';
        }
    }
    return out;
}

std::string SourceName(const std::string& source) { return source == "-" ? kStandardInputName : QuotedName(source); }

bool IsStandardInput(const std::string& source) {
    if (source == "-") return true;
    // A URL, or a name holding a NUL (which c_str would cut short for stat), is never standard
    // input.
    if (internet::IsWebUrl(source) || source.find('\0') != std::string::npos) return false;
    // Normalising lets a name like /dev/./stdin match too.
    const std::string normal = std::filesystem::path(source).lexically_normal().string();
    if (normal == "/dev/stdin" || normal == "/dev/fd/0" || normal == "/proc/self/fd/0") return true;
    // A regular file read again by another name is read whole from its start;
    // a stream is not: whatever it is called, it is the one standard input.
    struct stat in {}, named {};
    if (::fstat(STDIN_FILENO, &in) != 0) return false;
    // A character device counts only when it is a terminal, so a redirect from /dev/null or
    // another device is read as a named file.
    const bool stream =
        S_ISFIFO(in.st_mode) || S_ISSOCK(in.st_mode) || (S_ISCHR(in.st_mode) && ::isatty(STDIN_FILENO) == 1);
    // The name is standard input only when it reaches the same device and inode as descriptor 0.
    return stream && ::stat(source.c_str(), &named) == 0 && named.st_dev == in.st_dev && named.st_ino == in.st_ino;
}

std::string ReadSourceText(const std::string& source) {
    const int64_t most = settings::Current().maxReportBytes;
    if (!IsStandardInput(source)) return ReadNamedFile(source, most, "TESSERA_MAX_REPORT_BYTES");
    return ReadStandardInput(SourceName(source), most, "TESSERA_MAX_REPORT_BYTES");
}

void ReadStandardInputInPieces(const std::string& name, int64_t mostBytes, std::string_view limitName,
                               const std::function<void(std::string_view)>& take) {
    ReadStreamInPieces(STDIN_FILENO, name, mostBytes, limitName, take);
}

void ReadListInPieces(const std::string& path, int64_t mostBytes, const std::function<void(std::string_view)>& take) {
    // The list's own path names it in messages, and no setting is named when the bound is passed.
    if (IsStandardInput(path)) return ReadStandardInputInPieces(path, mostBytes, {}, take);
    struct stat st {};
    // A name with a NUL, one that stat fails on, or anything other than a FIFO goes to the
    // named-file reader, which reports the reason.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        return ReadNamedFileInPieces(path, mostBytes, {}, take);
    }
    // A pipe (a shell's <(...)) or FIFO: read to its end as standard input is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw CommandError(SystemReason(path, errno));
    // Closes the descriptor even when the read or take throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    ReadStreamInPieces(fd, path, mostBytes, {}, take);
}

std::string ReadStandardInput(const std::string& name, int64_t mostBytes, std::string_view limitName) {
    std::string text;
    ReadStandardInputInPieces(name, mostBytes, limitName, [&](std::string_view piece) { text.append(piece); });
    return text;
}

void ReadNamedFileInPieces(const std::string& path, int64_t mostBytes, std::string_view limitName,
                           const std::function<void(std::string_view)>& take) {
    // These checks come before the platform reader so that a NUL name, a missing file or a folder
    // fails with the system's reason.
    if (path.find('\0') != std::string::npos) throw CommandError(path + ": the name holds a NUL byte");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw CommandError(SystemReason(path, errno));
    if (S_ISDIR(st.st_mode)) throw CommandError(SystemReason(path, EISDIR));
    files::ReadRegularFileInPieces(path, mostBytes, limitName, take);
}

std::string ReadNamedFile(const std::string& path, int64_t mostBytes, std::string_view limitName) {
    std::string text;
    ReadNamedFileInPieces(path, mostBytes, limitName, [&](std::string_view piece) { text.append(piece); });
    return text;
}

void LoadSource(tessera::TesseraCtrl& control, const std::string& source, const PictureBase& base) {
    // The folder is resolved first, so a --base usage error is raised before anything is read or
    // fetched.
    std::filesystem::path folder = base.FolderFor(source);
    if (!internet::IsWebUrl(source)) {
        control.LoadReportText(ReadSourceText(source), std::move(folder));
        return;
    }
    // Loaded as a file is: a "ToPDF" report waits, like any other, for the
    // status check and the command's own flags.
    control.LoadReportURL(source);
    // Checked after loading, since the status is only known once the control has fetched the URL.
    RequireReportStatus(source, control.GetHttpStatus());
}

void RequireReportStatus(const std::string& source, int32_t status) {
    // The server's error page is no report: nothing of it is shown, printed or converted.
    if (internet::IsFailureStatus(status)) throw internet::ReportAnswerError(source, status);
}

std::string SourceTitle(const std::string& source) {
    if (source == "-") return "(stdin)";
    if (!internet::IsWebUrl(source)) {
        const size_t slash = source.find_last_of('/');
        return slash == std::string::npos ? source : source.substr(slash + 1);
    }
    std::string rest = source.substr(source.find("//") + 2);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t pathStart = rest.find('/');
    const std::string host = rest.substr(0, pathStart);
    if (pathStart == std::string::npos) return host;
    std::string path = rest.substr(pathStart);
    while (!path.empty() && path.back() == '/') path.pop_back();
    const std::string last = path.substr(path.find_last_of('/') + 1);
    return last.empty() ? host : last;
}

std::string NamingSource(const std::string& source, const std::string& message) {
    const std::string name = SourceName(source);
    // The message is kept only when the name is followed directly by ':'. Given the source a.txt,
    // "a.txt: x" is kept, but "a.txtx: x" is prefixed.
    if (message.starts_with(name) && message.size() > name.size() && message[name.size()] == ':') return message;
    return name + ": " + message;
}

std::string DescribeFailure(const std::string& source, const tessera::TesseraCtrl* control,
                            const automation::AutomationError& error) {
    // The control's recorded failure, which carries the line and field, is used only when a
    // control was given and its last failure is set. Otherwise the failure is derived from the
    // error alone.
    const bool recorded = control != nullptr && control->LastFailure().Failed();
    return tessera::ExplainFailureAt(SourceName(source), recorded ? control->LastFailure() : tessera::FailureOfCall(error));
}

}  // namespace cli
