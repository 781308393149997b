// A 50 MB body from a loopback server: the utility control's two downloads
// against the curl command-line tool fetching the same URL.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/http_server.h"
#include "utilcontrol/kvrutil_ctrl.h"

// Passed to posix_spawnp so curl runs with this process's environment.
extern char** environ;

namespace {

// 52,428,800 bytes; every benchmark reports throughput as iterations times this.
constexpr size_t kBodySize = 50 * 1024 * 1024;

// A report-like body: text lines with an occasional byte above 127.
std::string MakeBody() {
    std::string body(kBodySize, ' ');
    // A fixed seed makes the body the same on every run.
    uint32_t state = 12345;
    for (size_t i = 0; i < body.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Bits 16 and up pick the letter, because the low bits of this generator repeat quickly.
        char c = static_cast<char>('A' + (state >> 16) % 26);
        // About one byte in 97 becomes 0xE9.
        if ((state >> 8) % 97 == 0) c = static_cast<char>(0xE9);
        // Every 80-byte line ends with CR and LF, at offsets 78 and 79.
        if (i % 80 == 78) c = '\r';
        if (i % 80 == 79) c = '\n';
        body[i] = c;
    }
    return body;
}

// Built on the first Shared() call: the server holds the body in memory, and the private folder is
// removed at exit.
struct Fixture {
    Fixture() {
        server.Serve("/report", MakeBody());
        url = server.Url("/report");
        std::string pattern = (std::filesystem::temp_directory_path() / "download-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern names the created folder.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private folder");
        folder = pattern;
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
    testsupport::HttpServer server;
    std::string url;
    std::filesystem::path folder;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Each iteration is a whole process start plus the download, with the body thrown away.
void BM_CurlCommandLine(benchmark::State& state) {
    const std::string& url = Shared().url;
    for (auto _ : state) {
        const char* argv[] = {"curl", "-s", "-o", "/dev/null", url.c_str(), nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("curl could not be started");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A signal or a non-zero exit stops the benchmark.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// For scale: what writing the body into a file adds to curl's own time.
void BM_CurlCommandLineToFile(benchmark::State& state) {
    const std::string& url = Shared().url;
    const std::string file = (Shared().folder / "curl.bin").string();
    for (auto _ : state) {
        const char* argv[] = {"curl", "-s", "-o", file.c_str(), url.c_str(), nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("curl could not be started");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Removing the file is kept out of the timing.
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void BM_DownloadURLAsString(benchmark::State& state) {
    auto control = std::make_shared<kvrutil::CKVRUtilCtrl>();
    for (auto _ : state) {
        // The whole body is held in memory; anything shorter than kBodySize is reported as an
        // error.
        std::string body = control->DownloadURLAsString(Shared().url, "CorvaneOnline");
        benchmark::DoNotOptimize(body.data());
        if (body.size() < kBodySize) state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void BM_DownloadURLToFile(benchmark::State& state) {
    auto control = std::make_shared<kvrutil::CKVRUtilCtrl>();
    const std::string file = (Shared().folder / "report.bin").string();
    for (auto _ : state) {
        int32_t written = control->DownloadURLToFile(Shared().url, "CorvaneOnline", file);
        // The returned count of bytes written must equal the body size.
        if (written != static_cast<int32_t>(kBodySize)) state.SkipWithError("short file");
        // Every download gets a new temporary file.
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// Real time is measured because most of the work happens in the server and in curl, not in this
// thread's processor time; each runs for at least 2 seconds.
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlCommandLineToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DownloadURLAsString)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DownloadURLToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
