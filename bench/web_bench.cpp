// Time to build the task list page for a short and a long list. The store is filled once per size;
// each iteration builds the whole page anew, as every request does.
#include "store/task.h"
#include "store/task_store.h"
#include "web/page_renderer.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace pellora;

namespace {

void FillStore(TaskStore& store, int count)
{
    for (int i = 0; i < count; ++i) {
        Task item;
        item.person = "Person " + std::to_string(i % 37);
        item.task = "Task number " + std::to_string(i) + " with <markup> & a second line\r\nto show";
        item.date = std::to_string(1 + i % 28) + ".2.2008";
        store.AddTask(item);
    }
}

void BM_TaskListPage(benchmark::State& state)
{
    TaskStore store;
    FillStore(store, static_cast<int>(state.range(0)));
    const PageRenderer html(store);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string page = html.TaskListPage();
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TaskListPage)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
