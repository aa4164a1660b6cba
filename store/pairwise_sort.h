#pragma once
// The list sort that the page's sort links ask for, done by pairwise exchanges of stored lines.
#include <cstdint>
#include <string>
#include <vector>

// Sorts stored task lines by a key: 0 person, 1 task, 2 number, 3 date; any other code does nothing.
// For every i and every other j, lines i and j are decoded afresh and exchanged (each rewritten from
// its decoded record) when line j's key is greater than line i's. Lines that take no part in an
// exchange keep their text. The order this yields for equal keys is the one users see, so it is kept
// exactly. changed becomes true at the first exchange, so that it is right even when a damaged number
// field raises EConvertError part way (the exchanges made until then stay).
void PairwiseSortLines(std::vector<std::string>& lines, int32_t code, bool& changed);
