#include "hosts/common/report_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>

#include "hosts/common/command_error.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/files/regular_file.h"
#include "platform/internet/http_status.h"
#include "platform/settings/settings.h"

namespace cli {

std::string SystemReason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

std::string SourceName(const std::string& source) { return source == "-" ? "(standard input)" : source; }

std::string ReadSourceText(const std::string& source) {
    const int64_t most = settings::Current().maxReportBytes;
    if (source != "-" && source != "/dev/stdin") return ReadNamedFile(source, most, "TESSERA_MAX_REPORT_BYTES");
    return ReadStandardInput(SourceName(source), most, "TESSERA_MAX_REPORT_BYTES");
}

void ReadStandardInputInPieces(const std::string& name, int64_t mostBytes, std::string_view limitName,
                               const std::function<void(std::string_view)>& take) {
    // A generator piping into us is read to its end, up to the bound.
    char buffer[1 << 16];
    int64_t done = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) return;
        if (n < 0) {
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

std::string ReadStandardInput(const std::string& name, int64_t mostBytes, std::string_view limitName) {
    std::string text;
    ReadStandardInputInPieces(name, mostBytes, limitName, [&](std::string_view piece) { text.append(piece); });
    return text;
}

void ReadNamedFileInPieces(const std::string& path, int64_t mostBytes, std::string_view limitName,
                           const std::function<void(std::string_view)>& take) {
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
    std::filesystem::path folder = base.FolderFor(source);
    if (!internet::IsWebUrl(source)) {
        control.LoadReportText(ReadSourceText(source), std::move(folder));
        return;
    }
    // Loaded as a file is: a "ToPDF" report waits, like any other, for the
    // status check and the command's own flags.
    control.LoadReportURL(source);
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

std::string DescribeFailure(const std::string& source, const tessera::TesseraCtrl* control,
                            const automation::AutomationError& error) {
    const bool recorded = control != nullptr && control->LastFailure().Failed();
    return tessera::ExplainFailureAt(SourceName(source), recorded ? control->LastFailure() : tessera::FailureOfCall(error));
}

}  // namespace cli
