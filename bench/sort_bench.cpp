// Figures for sorting the task list: TaskStore::SortTasks on 1,000, 10,000 and 100,000 tasks beside
// std::stable_sort of the same decoded keys, measured in the same run. A summary at the end gives
// SortTasks' time as a multiple of the stable sort's, in wall and CPU time. SortTasks' time includes decoding every
// line and rewriting the lines that take part in an exchange; the stable sort gets its keys ready-made.
#include "store/task_store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace pellora;

namespace {

const char* const kCodeNames[] = {"person", "task", "number", "date"};

// Tasks in a shuffled order: 37 persons (long runs of equal keys), distinct task texts, 28 dates.
std::vector<Task> MakeTasks(int count)
{
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(20081201));
    std::vector<Task> tasks;
    tasks.reserve(order.size());
    for (int i : order) {
        Task item;
        item.person = "Person " + std::to_string(i % 37);
        item.task = "Task number " + std::to_string(i) + ": call back about the order";
        item.number = 0;
        item.date = std::to_string(1 + i % 28) + ".1.2008";
        tasks.push_back(std::move(item));
    }
    return tasks;
}

const std::string& TextKey(const Task& item, int code)
{
    return code == 0 ? item.person : code == 1 ? item.task : item.date;
}

void BM_SortTasks(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const auto code = static_cast<int32_t>(state.range(1));
    const std::vector<Task> tasks = MakeTasks(count);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<TaskStore>();
        for (const Task& item : tasks) store->AddTask(item);
        state.ResumeTiming();

        store->SortTasks(code);

        state.PauseTiming();
        benchmark::DoNotOptimize(store->TaskCount());
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(kCodeNames[code]);
}

void BM_StableSortKeys(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const auto code = static_cast<int>(state.range(1));
    std::vector<std::string> keys;
    for (const Task& item : MakeTasks(count)) keys.push_back(TextKey(item, code));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> working = keys;
        state.ResumeTiming();

        std::stable_sort(working.begin(), working.end());

        state.PauseTiming();
        benchmark::DoNotOptimize(working.data());
        working = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(kCodeNames[code]);
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int code : {1, 0}) {
        for (int count : {1000, 10000, 100000}) benchmark->Args({count, code});
    }
    benchmark->ArgNames({"tasks", "code"})->Unit(benchmark::kMillisecond)->Repetitions(3);
}

BENCHMARK(BM_SortTasks)->Apply(Sizes);
BENCHMARK(BM_StableSortKeys)->Apply(Sizes);

// Shows the usual table and keeps, per benchmark, the fastest repetition's wall and CPU time per
// iteration: on a busy machine the fastest run is the one least disturbed by other work.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            Times& times = fastest_[run.run_name.function_name + "/" + run.run_name.args];
            if (times.wall == 0 || run.GetAdjustedRealTime() < times.wall) times.wall = run.GetAdjustedRealTime();
            if (times.cpu == 0 || run.GetAdjustedCPUTime() < times.cpu) times.cpu = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const
    {
        std::printf("\nSortTasks against std::stable_sort of the same keys, ms per sort (fastest repetition):\n");
        std::printf("%-7s %7s | %10s %10s %7s | %10s %10s %7s\n", "key", "tasks", "SortTasks", "stable", "ratio",
                    "SortTasks", "stable", "ratio");
        std::printf("%-7s %7s | %30s | %30s\n", "", "", "wall time", "CPU time");
        for (int code : {1, 0}) {
            for (int count : {1000, 10000, 100000}) {
                const std::string args = "/tasks:" + std::to_string(count) + "/code:" + std::to_string(code);
                const auto sort = fastest_.find("BM_SortTasks" + args);
                const auto stable = fastest_.find("BM_StableSortKeys" + args);
                if (sort == fastest_.end() || stable == fastest_.end()) continue;
                const Times& a = sort->second;
                const Times& b = stable->second;
                std::printf("%-7s %7d | %10.3f %10.3f %6.2fx | %10.3f %10.3f %6.2fx\n", kCodeNames[code], count, a.wall,
                            b.wall, a.wall / b.wall, a.cpu, b.cpu, a.cpu / b.cpu);
            }
        }
    }

private:
    struct Times {
        double wall = 0;
        double cpu = 0;
    };
    std::map<std::string, Times> fastest_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
