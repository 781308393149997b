// The web host's costs: the round trip of a call that does nothing, starting
// a page's worker, and a 300-command page drawn through the bridge (with its
// picture sent to the page) beside the same page drawn in this process.
// Pages alternate between two dense pages (every row of text changes) or
// redraw one (nothing changes, nothing is sent).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "hosts/bridge/screen_delta.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/create_object.h"
#include "platform/settings/settings.h"
#include "running_bridge.h"
#include "tests/support/http_server.h"

namespace {

using bridgetest::PageClient;
using bridgetest::RunningBridge;
using nlohmann::json;

const std::string kOrigin = "http://bench.example";

RunningBridge& Bridge() {
    static RunningBridge bridge({kOrigin}, {"TESSERA_REGISTRY=" + std::string(TESSERA_BINARY_DIR) + "/registry.tsv"});
    return bridge;
}

// 300 commands: text in a few fonts and colours down the page.
std::string DensePage(const std::string& word = "Line") {
    std::string page;
    for (int i = 0; i < 300; ++i) {
        if (i % 15 == 0) page += "Font^Arial^" + std::to_string(i % 2) + "^" + std::to_string(8 + i % 5) + "\r\n";
        if (i % 15 == 7) page += "Color^" + std::to_string(i % 200) + "^0^0\r\n";
        page += "Text^" + word + " " + std::to_string(i) + " of the dense page, amount 1,234.56^" +
                std::to_string(0.5 + (i % 3) * 2.5) + "^" + std::to_string(0.5 + (i / 3) * 0.1) + "\r\n";
    }
    return page;
}

// Two dense pages whose every line differs.
std::string DenseReport() { return DensePage("Line") + "PageBreak\r\n" + DensePage("Row"); }

// Processor time a process has used, in seconds (user and system).
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// On a busy machine the wall time mostly waits for a processor: what the
// bridge and the page's worker used, per iteration, is the cost itself.
class ProcessorTime {
public:
    ProcessorTime(benchmark::State& state, pid_t worker)
        : m_state(state), m_worker(worker), m_bridgeStart(CpuSeconds(Bridge().Pid())), m_workerStart(CpuSeconds(worker)) {}
    ~ProcessorTime() {
        const auto perIteration = [&](double seconds) {
            return benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
        };
        m_state.counters["bridge_cpu_us"] = perIteration(CpuSeconds(Bridge().Pid()) - m_bridgeStart);
        m_state.counters["worker_cpu_us"] = perIteration(CpuSeconds(m_worker) - m_workerStart);
    }

private:
    benchmark::State& m_state;
    pid_t m_worker;
    double m_bridgeStart;
    double m_workerStart;
};

// The page an iteration draws: 1 always, or 1 and 2 in turn.
int16_t PageOf(const benchmark::State& state, int64_t iteration) {
    return static_cast<int16_t>(state.range(0) == 0 ? 1 : 1 + iteration % 2);
}

testsupport::HttpServer& Reports() {
    static testsupport::HttpServer server;
    static bool served = false;
    if (!served) {
        server.Serve("/dense.txt", DenseReport());
        served = true;
    }
    return server;
}

void BM_NoOpRoundTrip(benchmark::State& state) {
    PageClient page(Bridge().Port(), kOrigin);
    const int ctrl = page.Create();
    ProcessorTime used(state, page.Hello()["pid"].get<pid_t>());
    for (auto _ : state) {
        json reply = page.Call(ctrl, "GetControlVersion");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_NoOpRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WorkerStart(benchmark::State& state) {
    for (auto _ : state) {
        PageClient page(Bridge().Port(), kOrigin);  // returns on the worker's greeting
        benchmark::DoNotOptimize(page.Hello());
        page.Close();
    }
}
BENCHMARK(BM_WorkerStart)->Unit(benchmark::kMillisecond);

void BM_DensePageThroughBridge(benchmark::State& state) {
    PageClient page(Bridge().Port(), kOrigin);
    const int ctrl = page.Create();
    page.Call(ctrl, "GetURLData", {Reports().Url("/dense.txt?id=1")});
    int64_t iteration = 0;
    int64_t bytes = 0;
    ProcessorTime used(state, page.Hello()["pid"].get<pid_t>());
    for (auto _ : state) {
        page.Events().clear();
        json reply = page.Call(ctrl, "DrawPage", {PageOf(state, ++iteration)});
        // The reply comes after the picture: the page has it once the call ends.
        bool shown = false;
        for (const json& event : page.Events()) {
            if (event.value("event", "") != "screen") continue;
            shown = shown || event["final"].get<bool>();
            for (const json& part : event["parts"]) bytes += part["size"].get<int64_t>();
        }
        if (state.range(0) != 0 && !shown) state.SkipWithError("no picture came");
    }
    state.counters["picture_bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DensePageThroughBridge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// A page on a display of device-pixel ratio 1 or 2 (it asks for 96 or 192
// pixels per inch): the first page as the report loads, and a step to the
// next page and back (NextPage, PrevPage in turn), pictures included.
int CreateAtRatio(PageClient& page, const benchmark::State& state) {
    const json made = page.Request({{"op", "create"}, {"progId", "Tessera.TesseraCtrl"}, {"dpi", 96 * state.range(0)}});
    return made.at("result").at("object").get<int>();
}

void BM_FirstPageAtRatio(benchmark::State& state) {
    PageClient page(Bridge().Port(), kOrigin);
    const int ctrl = CreateAtRatio(page, state);
    ProcessorTime used(state, page.Hello()["pid"].get<pid_t>());
    for (auto _ : state) {
        page.Events().clear();
        json reply = page.Call(ctrl, "GetURLData", {Reports().Url("/dense.txt?id=1")});
        if (reply.contains("error")) state.SkipWithError("the report did not load");
    }
}
BENCHMARK(BM_FirstPageAtRatio)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_NextAtRatio(benchmark::State& state) {
    PageClient page(Bridge().Port(), kOrigin);
    const int ctrl = CreateAtRatio(page, state);
    page.Call(ctrl, "GetURLData", {Reports().Url("/dense.txt?id=1")});
    int64_t iteration = 0;
    ProcessorTime used(state, page.Hello()["pid"].get<pid_t>());
    for (auto _ : state) {
        page.Events().clear();
        json reply = page.Call(ctrl, ++iteration % 2 == 1 ? "NextPage" : "PrevPage");
        if (reply.contains("error")) state.SkipWithError("the step failed");
    }
}
BENCHMARK(BM_NextAtRatio)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

tessera::TesseraCtrl& DenseControl() {
    settings::Mutable().registryFile = std::string(TESSERA_BINARY_DIR) + "/registry.tsv";
    static std::shared_ptr<automation::Dispatch> object = automation::CreateObject(tessera::kTesseraCtrlProgId);
    auto& control = dynamic_cast<tessera::TesseraCtrl&>(*object);
    static bool loaded = false;
    if (!loaded) {
        control.LoadReportText(DenseReport());
        loaded = true;
    }
    return control;
}

void BM_DensePageInProcess(benchmark::State& state) {
    tessera::TesseraCtrl& control = DenseControl();
    int64_t iteration = 0;
    for (auto _ : state) control.DrawPage(PageOf(state, ++iteration));
}
BENCHMARK(BM_DensePageInProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// What the picture alone costs in the worker: the page drawn and its
// changed parts encoded as the worker sends them.
void BM_DensePageInProcessWithScreen(benchmark::State& state) {
    tessera::TesseraCtrl& control = DenseControl();
    bridge::ScreenDelta delta;
    int64_t iteration = 0;
    for (auto _ : state) {
        control.DrawPage(PageOf(state, ++iteration));
        benchmark::DoNotOptimize(delta.Take(control.Screen().DeviceContext().NativeSurface(), 8u << 20));
    }
}
BENCHMARK(BM_DensePageInProcessWithScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The picture as the bridge wrote it before: cairo's PNG writer, to a file.
void BM_DensePageInProcessWithPng(benchmark::State& state) {
    tessera::TesseraCtrl& control = DenseControl();
    const std::string file = Bridge().Folder() / "bench-screen.png";
    int64_t iteration = 0;
    for (auto _ : state) {
        control.DrawPage(PageOf(state, ++iteration));
        control.Screen().WritePng(file);
    }
}
BENCHMARK(BM_DensePageInProcessWithPng)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
