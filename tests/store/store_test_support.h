#pragma once
// Small builders shared by the store's tests.
#include "store/notebook.h"
#include "store/noteitem.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Lines = std::vector<std::string>;

inline tnoteitem Item(std::string person, std::string task, int32_t number, std::string date)
{
    tnoteitem item;
    item.person = std::move(person);
    item.task = std::move(task);
    item.number = number;
    item.date = std::move(date);
    return item;
}

// The store's lines as they stand.
inline Lines StoredLines(const tnotebook& notebook)
{
    uint64_t revision = 0;
    return notebook.Snapshot(revision);
}

// Fills a store with exactly these stored lines, through a real data file.
inline void LoadLines(tnotebook& notebook, const Lines& lines)
{
    TempFolder folder;
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    WriteBytes(folder / "tasks.dat", bytes);
    ASSERT_TRUE(notebook.LoadTasks(folder / "tasks.dat"));
    ASSERT_EQ(StoredLines(notebook), lines);
}
