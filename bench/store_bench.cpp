// Figures for the task store with a large list: adding, loading and saving 100,000 tasks.
#include "store/notebook.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int kTasks = 100000;

tnoteitem TypicalTask(int i)
{
    tnoteitem item;
    item.person = "Person " + std::to_string(i % 37);
    item.task = "Task number " + std::to_string(i) + ": call back about the order";
    item.number = 0;
    item.date = std::to_string(1 + i % 28) + ".1.2008";
    return item;
}

void FillStore(tnotebook& notebook)
{
    for (int i = 0; i < kTasks; ++i) notebook.AddTask(TypicalTask(i));
}

// A folder of its own for the data file, removed at the end.
class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void BM_AddTask(benchmark::State& state)
{
    for (auto _ : state) {
        tnotebook notebook;
        FillStore(notebook);
        benchmark::DoNotOptimize(notebook.TaskCount());
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_AddTask)->Unit(benchmark::kMillisecond);

void BM_LoadTasks(benchmark::State& state)
{
    BenchFolder folder;
    const std::string path = folder.File("tasks.dat");
    {
        tnotebook notebook;
        FillStore(notebook);
        if (!notebook.SaveTasks(path)) state.SkipWithError("cannot write the data file");
    }
    tnotebook notebook;
    for (auto _ : state) {
        if (!notebook.LoadTasks(path)) state.SkipWithError("cannot read the data file");
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadTasks)->Unit(benchmark::kMillisecond);

void BM_SaveTasks(benchmark::State& state)
{
    BenchFolder folder;
    const std::string path = folder.File("tasks.dat");
    tnotebook notebook;
    FillStore(notebook);
    for (auto _ : state) {
        if (!notebook.SaveTasks(path)) state.SkipWithError("cannot write the data file");
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SaveTasks)->Unit(benchmark::kMillisecond);

} // namespace
