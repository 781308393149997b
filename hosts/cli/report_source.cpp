/*
 * Turns a report source, which is a file path, "-" for standard input, or an http/https URL, into
 * report text loaded into the page control, and derives the names that messages and titles use.
 * ReadSourceText reads a file or standard input whole. LoadSource hands that text and the file's
 * folder to the control, or has the control fetch a URL and turns a failing HTTP status into an
 * automation error. SourceTitle shortens a source to its last path part or its host.
 * DescribeFailure puts the source and report line in front of an error only when the control's
 * last draw failure is that same error.
 */
#include "hosts/cli/report_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>

#include "hosts/cli/command_error.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/internet/http_status.h"

namespace cli {

std::string SystemReason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

bool IsUrl(const std::string& source) { return source.starts_with("http://") || source.starts_with("https://"); }

std::string SourceName(const std::string& source) { return source == "-" ? "(standard input)" : source; }

std::string ReadSourceText(const std::string& source) {
    const bool standardInput = source == "-";
    // open() takes a C string, so a NUL inside the name would cut it short without notice; such a
    // name is refused instead.
    if (!standardInput && source.find('\0') != std::string::npos) throw CommandError(source + ": the name holds a NUL byte");
    // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY stops a terminal device
    // named as the source from becoming the controlling terminal.
    const int fd = standardInput ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw CommandError(SystemReason(SourceName(source), errno));
    struct stat st {};
    int error = 0;
    // A directory opens read-only but holds no report text, so it is reported as EISDIR before any
    // read is tried.
    if (::fstat(fd, &st) != 0) error = errno;
    else if (S_ISDIR(st.st_mode)) error = EISDIR;
    std::string text;
    // Pipes and FIFOs (a generator writing into us) are read to their end.
    char buffer[1 << 16];
    // Reads to end of file. EINTR retries the read; any other error ends the loop and is thrown
    // only after the descriptor is closed.
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    // Standard input belongs to the process and stays open.
    if (!standardInput) ::close(fd);
    if (error != 0) throw CommandError(SystemReason(SourceName(source), error));
    return text;
}

void LoadSource(tessera::TesseraCtrl& control, const std::string& source) {
    if (!IsUrl(source)) {
        // A file's pictures may lie beside it; a report from standard input has no folder.
        std::filesystem::path folder;
        std::error_code ec;
        // Example: "r/a.txt" run from /home/u gives the folder /home/u/r. If absolute() fails, the
        // folder is cleared and the report loads with no folder, as standard input does.
        if (source != "-") folder = std::filesystem::absolute(source, ec).parent_path();
        if (ec) folder.clear();
        control.LoadReportText(ReadSourceText(source), std::move(folder));
        return;
    }
    control.GetURLData(source);
    // The server's error page is no report: nothing of it is shown, printed or converted.
    const int32_t status = control.GetHttpStatus();
    if (internet::IsFailureStatus(status)) {
        // A failing status of 404 or 410 becomes error 53, and every other failing status becomes
        // 75.
        throw automation::AutomationError(
            status == 404 || status == 410 ? 53 : 75,
            "the report " + source + " answered " + internet::DescribeStatus(status) + "; nothing was drawn");
    }
}

std::string SourceTitle(const std::string& source) {
    if (source == "-") return "(stdin)";
    if (!IsUrl(source)) {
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

std::string DescribeFailure(const std::string& source, const tessera::TesseraCtrl* control,
                            const automation::AutomationError& error) {
    std::string text = "Error " + std::to_string(error.Number()) + ": " + error.Description();
    if (control != nullptr) {
        const tessera::TesseraCtrl::DrawFailure& failure = control->LastDrawFailure();
        // The draw failure labels the error only when its number and description match, so an
        // earlier failure cannot be pinned on an unrelated error. Its line counts from 0, so it is
        // printed plus one.
        if (failure.line >= 0 && failure.number == error.Number() && failure.description == error.Description()) {
            return SourceName(source) + ":" + std::to_string(static_cast<int64_t>(failure.line) + 1) + ": " +
                   failure.word + ": " + text;
        }
    }
    return text;
}

}  // namespace cli
