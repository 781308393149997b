/*
 * Starts the built bin/tessera with fork and execv, with the test's folder as working directory.
 * StartTessera returns the pid at once with all standard streams on /dev/null; RunTessera passes
 * standard input, output and error through files in the folder, waits for the exit and reads them
 * back with ReadAll. NumberedPagesReport builds an input text for such runs.
 */
#include "tests/support/run_tessera.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

pid_t StartTessera(const std::vector<std::string>& args, const fs::path& folder) {
    std::vector<std::string> all{TESSERA_BINARY_DIR "/bin/tessera"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's streams go to /dev/null, and a failed chdir exits with 127 before the exec.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // -1 when fork failed; otherwise the caller must reap the child.
    return pid;
}

// Two pages give "Font^Arial^0^20\r\nText^Page 1^1^1\r\nPageBreak\r\nText^Page 2^1^1\r\n"; zero
// pages give only the font line.
std::string NumberedPagesReport(int pages) {
    std::string text = "Font^Arial^0^20\r\n";
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) text += "PageBreak\r\n";
        text += "Text^Page " + std::to_string(page) + "^1^1\r\n";
    }
    return text;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult RunTessera(std::vector<std::string> args, const fs::path& folder, const std::string& input,
                     bool clearEnvironment) {
    // Files rather than pipes let the parent simply wait for the exit with nothing to drain; each
    // run overwrites the previous run's files.
    const fs::path inPath = folder / "stdin", outPath = folder / "stdout", errPath = folder / "stderr";
    std::ofstream(inPath, std::ios::binary) << input;
    args.insert(args.begin(), TESSERA_BINARY_DIR "/bin/tessera");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    RunResult result;
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(inPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Setup failures exit with 127, the same status as a failed exec.
        if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
        // In sanitizer builds the leak checker's summary of passed-over
        // library blocks would otherwise join the program's own errors.
        const char* lsan = std::getenv("LSAN_OPTIONS");
        std::string lsanOptions = (lsan != nullptr && *lsan != '\0') ? std::string(lsan) + ":" : std::string();
        ::setenv("LSAN_OPTIONS", (lsanOptions + "print_suppressions=0").c_str(), 1);
        if (clearEnvironment) {
            ::unsetenv("TESSERA_REGISTRY");
            ::unsetenv("XDG_DATA_HOME");
            ::setenv("HOME", folder.c_str(), 1);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // When fork fails, status stays -1 and both outputs stay empty.
    if (pid < 0) return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A child ended by a signal leaves status at -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}
