// Figures for the task store with a large list: adding, loading and saving 100,000 tasks.
#include "store/task_store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace pellora;

namespace {

// Each store holds this many tasks, and the items-processed figures count them per iteration.
constexpr int kTasks = 100000;

// Persons repeat every 37 tasks and dates every 28, while every task text differs; i = 40 gives
// "Person 3" and "13.1.2008".
Task TypicalTask(int i)
{
    Task item;
    item.person = "Person " + std::to_string(i % 37);
    item.task = "Task number " + std::to_string(i) + ": call back about the order";
    item.number = 0;
    item.date = std::to_string(1 + i % 28) + ".1.2008";
    return item;
}

void FillStore(TaskStore& store)
{
    for (int i = 0; i < kTasks; ++i) store.AddTask(TypicalTask(i));
}

// A folder of its own for the data file, removed at the end.
class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellora-bench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string; failure
        // throws rather than run without a folder.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Removes the data file together with the folder when the benchmark function returns.
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void BM_AddTask(benchmark::State& state)
{
    // A new store each iteration, so the time covers filling an empty store and destroying it.
    for (auto _ : state) {
        TaskStore store;
        FillStore(store);
        benchmark::DoNotOptimize(store.TaskCount());
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_AddTask)->Unit(benchmark::kMillisecond);

void BM_LoadTasks(benchmark::State& state)
{
    BenchFolder folder;
    const std::string path = folder.File("tasks.dat");
    {
        TaskStore store;
        FillStore(store);
        if (!store.SaveTasks(path)) state.SkipWithError("cannot write the data file");
    }
    // One store loads the same file on every iteration.
    TaskStore store;
    for (auto _ : state) {
        if (!store.LoadTasks(path)) state.SkipWithError("cannot read the data file");
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadTasks)->Unit(benchmark::kMillisecond);

void BM_SaveTasks(benchmark::State& state)
{
    BenchFolder folder;
    const std::string path = folder.File("tasks.dat");
    TaskStore store;
    FillStore(store);
    for (auto _ : state) {
        if (!store.SaveTasks(path)) state.SkipWithError("cannot write the data file");
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    // Bytes per iteration are the size of the file the last save left.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SaveTasks)->Unit(benchmark::kMillisecond);

} // namespace
