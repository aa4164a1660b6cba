/*
 * Characters build up in pending_ until a newline, which posts the collected text without the
 * newline; overflow sends single characters down the same xsputn path.
 */
#include "app/console_stream_buffer.h"

#include "app/console_writer.h"

#include <utility>

namespace pellora {

ConsoleStreamBuffer::~ConsoleStreamBuffer()
{
    if (!pending_.empty()) writer_.Post(std::move(pending_));
}

ConsoleStreamBuffer::int_type ConsoleStreamBuffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    xsputn(&c, 1);
    return ch;
}

std::streamsize ConsoleStreamBuffer::xsputn(const char* text, std::streamsize count)
{
    for (std::streamsize i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            writer_.Post(std::move(pending_));
            // A moved-from string has an unspecified value, so clearing it makes the next line
            // start empty.
            pending_.clear();
        } else {
            pending_ += text[i];
        }
    }
    return count;
}

} // namespace pellora
