// Class look-ups: every download creates its utility control by name, so a
// registry read sits on that path.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "platform/settings/settings.h"

namespace {

namespace fs = std::filesystem;

// A registry with `classes` registered classes, in a private folder.
class ScratchRegistry {
public:
    // mkdtemp makes a fresh folder or the program aborts. Pointing the registry file there sends
    // every registry call in the benchmark to it. Class i is written with a CLSID made from
    // 10000000 + i, so class 2 gets {10000002-0000-0000-0000-000000000000}.
    explicit ScratchRegistry(int classes) {
        std::string pattern = (fs::temp_directory_path() / "tessera-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        m_folder = pattern;
        settings::Mutable().registryFile = m_folder / "registry.tsv";
        for (int i = 0; i < classes; ++i) {
            std::string clsid = "{" + std::to_string(10000000 + i) + "-0000-0000-0000-000000000000}";
            registry::SetValue("Bench.Class" + std::to_string(i) + "\\CLSID", "", clsid);
            registry::SetValue("CLSID\\" + clsid + "\\InprocServer32", "", "/usr/lib/libbench.so");
        }
    }
    ~ScratchRegistry() { fs::remove_all(m_folder); }

private:
    fs::path m_folder;
};

void BM_LookUpClass(benchmark::State& state) {
    ScratchRegistry scratch(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Class 2 exists for both arguments, 3 and 100. The key is spelt in lower case, unlike the
        // key that was written.
        auto clsid = registry::GetValue("bench.class2\\clsid");
        auto path = registry::GetValue("CLSID\\" + *clsid + "\\InprocServer32");
        benchmark::DoNotOptimize(path);
    }
}
// The same look-up against a registry of 3 and of 100 classes.
BENCHMARK(BM_LookUpClass)->Arg(3)->Arg(100);

void BM_SetValue(benchmark::State& state) {
    ScratchRegistry scratch(3);
    int i = 0;
    // Each iteration writes a new value, so no write repeats the one before it.
    for (auto _ : state) registry::SetValue("Bench.Class0", "n", std::to_string(i++));
}
BENCHMARK(BM_SetValue);

}  // namespace

BENCHMARK_MAIN();
