// The web host's costs: the round trip of a call that does nothing, starting
// a page's worker, and a 300-command page drawn through the bridge (with its
// picture sent to the page) beside the same page drawn in this process.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
std::string DensePage() {
    std::string page;
    for (int i = 0; i < 300; ++i) {
        if (i % 15 == 0) page += "Font^Arial^" + std::to_string(i % 2) + "^" + std::to_string(8 + i % 5) + "\r\n";
        if (i % 15 == 7) page += "Color^" + std::to_string(i % 200) + "^0^0\r\n";
        page += "Text^Line " + std::to_string(i) + " of the dense page, amount 1,234.56^" +
                std::to_string(0.5 + (i % 3) * 2.5) + "^" + std::to_string(0.5 + (i / 3) * 0.1) + "\r\n";
    }
    return page;
}

testsupport::HttpServer& Reports() {
    static testsupport::HttpServer server;
    static bool served = false;
    if (!served) {
        server.Serve("/dense.txt", DensePage());
        served = true;
    }
    return server;
}

void BM_NoOpRoundTrip(benchmark::State& state) {
    PageClient page(Bridge().Port(), kOrigin);
    const int ctrl = page.Create();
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
    for (auto _ : state) {
        page.Events().clear();
        json reply = page.Call(ctrl, "DrawPage", {1});
        if (page.Events().empty()) state.SkipWithError("no picture came");
    }
}
BENCHMARK(BM_DensePageThroughBridge)->Unit(benchmark::kMillisecond);

void BM_DensePageInProcess(benchmark::State& state) {
    settings::Mutable().registryFile = std::string(TESSERA_BINARY_DIR) + "/registry.tsv";
    std::shared_ptr<automation::Dispatch> object = automation::CreateObject(tessera::kTesseraCtrlProgId);
    auto& control = dynamic_cast<tessera::TesseraCtrl&>(*object);
    control.LoadReportText(DensePage());
    for (auto _ : state) control.DrawPage(1);
}
BENCHMARK(BM_DensePageInProcess)->Unit(benchmark::kMillisecond);

// What the picture alone costs: the page drawn and written as PNG, as the
// worker does before it sends it.
void BM_DensePageInProcessWithPng(benchmark::State& state) {
    settings::Mutable().registryFile = std::string(TESSERA_BINARY_DIR) + "/registry.tsv";
    std::shared_ptr<automation::Dispatch> object = automation::CreateObject(tessera::kTesseraCtrlProgId);
    auto& control = dynamic_cast<tessera::TesseraCtrl&>(*object);
    control.LoadReportText(DensePage());
    const std::string file = Bridge().Folder() / "bench-screen.png";
    for (auto _ : state) {
        control.DrawPage(1);
        control.Screen().WritePng(file);
    }
}
BENCHMARK(BM_DensePageInProcessWithPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
