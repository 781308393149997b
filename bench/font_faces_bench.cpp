// The resident memory of drawing a report whose 100,000 Font lines name
// 100,000 distinct faces, beside the same report naming one face: with faces
// shared by the file they resolve to and a bounded name cache, the two should
// cost about the same. Each report is drawn in a child process of its own, so
// the figures are that report's and nothing else's.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/gdi/font_faces.h"

namespace {

struct Figures {
    long baseKiB = 0;  // resident when the child starts drawing
    long peakKiB = 0;  // highest resident while it draws
    long mappings = 0;
    long liveFaces = 0;
    long pages = 0;
};

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
    }
    return -1;
}

long Mappings() {
    std::ifstream maps("/proc/self/maps");
    long count = 0;
    std::string line;
    while (std::getline(maps, line)) ++count;
    return count;
}

// One page: each Font line names a face (distinct ones when asked), each is
// followed by a Text line drawn in it.
std::string Report(int lines, bool distinct) {
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 48);
    for (int i = 0; i < lines; ++i) {
        text += "Font^";
        text += distinct ? "Face" + std::to_string(i) : std::string("Face");
        text += "^0^12\r\nText^Total " + std::to_string(i % 97) + "^" + std::to_string(0.5 + (i % 7)) + "^" +
                std::to_string(0.5 + (i % 100) * 0.1) + "\r\n";
    }
    return text;
}

Figures DrawInChild(int lines, bool distinct) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures f;
        {
            tessera::TesseraCtrl control;
            control.LoadReportText(Report(lines, distinct));
            f.baseKiB = StatusKiB("VmRSS:");
            control.DrawPage(1);
            f.peakKiB = StatusKiB("VmHWM:");
            f.mappings = Mappings();
            f.liveFaces = static_cast<long>(gdi::LiveFaceCount());
            f.pages = control.NumberOfPages();
        }
        const ssize_t written = write(fds[1], &f, sizeof f);
        _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    Figures f;
    if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

void BM_ResidentMemoryOfFaceNames(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool distinct = state.range(1) != 0;
    Figures f;
    for (auto _ : state) f = DrawInChild(lines, distinct);
    if (f.peakKiB <= 0) {
        state.SkipWithError("the child did not finish drawing");
        return;
    }
    state.counters["peak_MiB"] = f.peakKiB / 1024.0;
    state.counters["growth_MiB"] = (f.peakKiB - f.baseKiB) / 1024.0;
    state.counters["mappings"] = static_cast<double>(f.mappings);
    state.counters["live_faces"] = static_cast<double>(f.liveFaces);
}
// {Font lines, distinct names}
BENCHMARK(BM_ResidentMemoryOfFaceNames)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
