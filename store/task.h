#pragma once
#include <cstdint>
#include <string>

namespace pellora {

// One task: texts are single-byte (windows-1252) and may hold any byte, CR, LF and ";" included.
struct Task {
    std::string person;
    std::string task;
    int32_t number = 0; // 0 for every task the program adds; -1 in GetTask's empty result
    std::string date;
};

} // namespace pellora
