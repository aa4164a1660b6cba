#pragma once
// Small builders shared by the store's tests.
#include "store/task.h"
#include "store/task_store.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace pellora;

using Lines = std::vector<std::string>;

inline Task Item(std::string person, std::string task, int32_t number, std::string date)
{
    Task item;
    item.person = std::move(person);
    item.task = std::move(task);
    item.number = number;
    item.date = std::move(date);
    return item;
}

// The store's lines as they stand.
inline Lines StoredLines(const TaskStore& store)
{
    uint64_t revision = 0;
    return store.Snapshot(revision);
}

// Fills a store with exactly these stored lines, through a real data file.
inline void LoadLines(TaskStore& store, const Lines& lines)
{
    TempFolder folder;
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    WriteBytes(folder / "tasks.dat", bytes);
    ASSERT_TRUE(store.LoadTasks(folder / "tasks.dat"));
    ASSERT_EQ(StoredLines(store), lines);
}
