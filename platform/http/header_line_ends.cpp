/*
 * Mends header line ends byte by byte. Its three flags carry over between calls, so a header block
 * split across several receives is mended just as one that arrives whole.
 */
#include "platform/http/header_line_ends.h"

namespace pellora {

std::size_t HeaderLineEnds::Append(std::string& out, std::string_view received)
{
    std::size_t i = 0;
    for (; i < received.size() && !ended_; ++i) {
        const char c = received[i];
        if (c == '\n') {
            if (!afterCR_) out.push_back('\r');
            out.push_back('\n');
            // An LF after a line holding nothing but CR ends the block.
            ended_ = lineEmpty_;
            lineEmpty_ = true;
            afterCR_ = false;
        } else {
            out.push_back(c);
            afterCR_ = c == '\r';
            if (c != '\r') lineEmpty_ = false;
        }
    }
    out.append(received.substr(i));
    return i;
}

} // namespace pellora
