#pragma once
// How large the task list may grow, in one place. Nothing else bounds it: every add grows memory, the
// data file and every task list page, and whatever was added is loaded again at the next start. The
// limits sit far above any office's use (a busy office keeps hundreds of tasks, a careless one a few
// thousand) and low enough that the process, the disk and a browser showing the whole list cope:
// - maxTasks: 250,000 tasks make a task list page of about 130 MB (some 450 bytes of markup per row
//   plus the texts), which a browser still opens and the HTTP layer's memory budget still admits;
// - maxStoredBytes: 32 MiB of stored lines (line breaks included), 134 bytes a task at the full count
//   where a task typed by hand takes 60 to 120; it bounds the list by size when a few tasks are huge
//   (a single form body may carry a 1 MiB task).
// An add that would go beyond either limit is refused and changes nothing. Loading never refuses: a
// data file above the limits (written by hand, or under larger limits) is read completely, and adds
// stay refused until deletes bring the list below them again.
// The task store reads these; tests give it smaller ones.
#include <cstddef>
#include <cstdint>

namespace pellora {

struct StoreLimits {
    int32_t maxTasks = 250'000;
    std::size_t maxStoredBytes = 32 * 1024 * 1024;
};

} // namespace pellora
