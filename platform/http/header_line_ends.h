#pragma once
// Header lines may end in a bare LF (as typed into a terminal); the parser accepts only CR LF. This
// turns every bare LF of the header block into CR LF, up to and including the empty line that ends
// the block, and passes everything after it (the body) unchanged.
#include <string>
#include <string_view>

namespace pellora {

class HeaderLineEnds {
public:
    // Appends received bytes to out, line ends mended while the header block lasts. Gives how many
    // of the received bytes belonged to the header block (its empty last line included).
    std::size_t Append(std::string& out, std::string_view received);

private:
    bool ended_ = false; // the empty line has passed: the rest is body
    bool lineEmpty_ = true; // nothing but CR on the current line so far
    bool afterCR_ = false; // the last byte appended was CR
};

} // namespace pellora
