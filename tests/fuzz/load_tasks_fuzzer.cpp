// A data file of any bytes: loading takes every line, the pages and the rows read what they can or
// raise only the conversion error, the lines as saved read back the same, and sorting gives
// exactly what the exchange procedure run literally gives (for lists small enough to run it).
#include "common/text_functions.h"
#include "platform/convert.h"
#include "store/data_file.h"
#include "store/task_line.h"
#include "store/task_store.h"
#include "tests/fuzz/fuzz_input.h"
#include "web/page_renderer.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace pellora;

namespace {

using Lines = std::vector<std::string>;

bool KeyGreater(const Task& b, const Task& a, int32_t code)
{
    switch (code) {
    case 0: return b.person > a.person;
    case 1: return b.task > a.task;
    case 2: return b.number > a.number;
    default: return b.date > a.date;
    }
}

// The store's sort as the literal exchange procedure: every i, every other j, both decoded afresh from reset
// records, exchanged and rewritten when j's key is strictly greater. The message of the conversion
// error that stops it, if any.
std::optional<std::string> LiteralSort(Lines& lines, int32_t code)
{
    if (code < 0 || code > 3) return std::nullopt;
    const auto decode = [&](size_t position) {
        Task record{"(none)", "(nothing)", 0, "(none)"};
        LineToTask(lines[position], record);
        return record;
    };
    try {
        for (size_t i = 0; i < lines.size(); ++i) {
            for (size_t j = 0; j < lines.size(); ++j) {
                if (j == i) continue;
                const Task a = decode(i);
                const Task b = decode(j);
                if (!KeyGreater(b, a, code)) continue;
                lines[j] = TaskToLine(a);
                lines[i] = TaskToLine(b);
            }
        }
    } catch (const ConvertError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

Lines StoredLines(const TaskStore& store)
{
    uint64_t revision = 0;
    return store.Snapshot(revision);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int32_t code = static_cast<int32_t>(input.Take<uint8_t>() % 6) - 1; // -1 to 4
    const std::string_view bytes = input.Rest();
    const std::string& path = ScratchPath("data");
    WriteScratch(path, bytes);

    TaskStore store;
    if (!store.LoadTasks(path)) std::abort();
    const Lines loaded = StoredLines(store);
    if (loaded != SplitDataLines(bytes)) std::abort();

    const PageRenderer renderer(store);
    try {
        (void)renderer.TaskListPage();
    } catch (const ConvertError&) {
    }
    Task item;
    for (int32_t i = -1; i <= store.TaskCount(); ++i) {
        try {
            store.GetTask(i, item);
        } catch (const ConvertError&) {
        }
    }

    // What a save writes (every line and CR LF) reads back as the same lines. (The file writer itself
    // is left out: its megabyte block per save would slow fuzzing a hundredfold.)
    std::string saved;
    for (const std::string& line : loaded) saved += line + "\r\n";
    if (SplitDataLines(saved) != loaded) std::abort();

    // Sorting: the quick sort of the store against the procedure itself, and a revision that rises
    // exactly when the lines changed.
    if (loaded.size() > 48) return 0;
    Lines expected = loaded;
    const std::optional<std::string> expectedError = LiteralSort(expected, code);
    const uint64_t revision = store.Revision();
    std::optional<std::string> error;
    try {
        store.SortTasks(code);
    } catch (const ConvertError& raised) {
        error = raised.what();
    }
    const Lines sorted = StoredLines(store);
    if (sorted != expected || error != expectedError) std::abort();
    if ((store.Revision() != revision) != (sorted != loaded)) std::abort();
    return 0;
}
