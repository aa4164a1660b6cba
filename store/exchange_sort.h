#pragma once
// Sorting the store's lines by one field, with exactly the result of the store's exchange procedure:
// for i from 0 to n-1, for j from 0 to n-1 with j != i, decode lines i and j and, when line j's key is
// strictly greater, write line i's task into line j and line j's task into line i. Equal keys end in
// the order that procedure gives, and only lines that take part in an exchange are rewritten from
// their decoded task; the others keep their stored text. Runs in O(n log n), decoding each line once.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace pellora {

struct ExchangeSortResult {
    // True when the lines differ from what they were: some position holds another text. A list that
    // was already in order, with lines that the sort would write back unchanged, is left as it was.
    bool changed = false;
    // Set when a line's number field does not convert. The procedure meets the first such line during
    // its first pass, and the lines are left as that pass had made them up to there.
    std::exception_ptr error;
};

// Sorts by person (code 0), task (1), number (2) or date (3). Any other code, and fewer than two
// lines, leave the lines alone without decoding them. Never raises the conversion error itself: the
// caller raises `error` once it has recorded the change.
ExchangeSortResult SortLinesByExchange(std::vector<std::string>& lines, int32_t code);

} // namespace pellora
