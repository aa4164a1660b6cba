#pragma once
// Dense ranks of sort keys: equal keys share a rank, larger keys get larger ranks, ranks run from 0
// without gaps. When keys repeat, equal keys are gathered with a hash table first and only the
// distinct ones are sorted, so lists with few distinct persons or dates rank in close to linear time.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pellora {

// Texts order by bytes as unsigned values; a text that starts another is the smaller.
std::vector<uint32_t> RankTextKeys(std::span<const std::string_view> keys);

// Numbers order as signed 32-bit integers.
std::vector<uint32_t> RankNumberKeys(std::span<const int32_t> keys);

} // namespace pellora
