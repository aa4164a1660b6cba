#pragma once
// A stream buffer that hands each finished line written to it to a ConsoleWriter, so that an
// std::ostream (the errors that start-up, the saver and shutdown report) reaches standard error
// without ever waiting on its reader. The text passes unchanged; only the line breaks cut it. A last
// line without its break is handed over when the buffer is destroyed. One thread at a time.
#include <streambuf>
#include <string>

namespace pellora {

class ConsoleWriter;

class ConsoleStreamBuffer : public std::streambuf {
public:
    explicit ConsoleStreamBuffer(ConsoleWriter& writer) : writer_(writer) {}
    ~ConsoleStreamBuffer() override;
    ConsoleStreamBuffer(const ConsoleStreamBuffer&) = delete;
    ConsoleStreamBuffer& operator=(const ConsoleStreamBuffer&) = delete;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    ConsoleWriter& writer_;
    std::string pending_; // the line being written, without its break
};

} // namespace pellora
