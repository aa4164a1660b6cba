// The console writer on a real pipe: lines arrive whole and in order while the reader reads; when it
// stops, posting never waits, lines are dropped and counted, and the count is told where the gap is.
#include "app/console_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pellora;

namespace {

using Clock = std::chrono::steady_clock;

class Pipe {
public:
    Pipe()
    {
        // A reader that goes away must show up as a failed write here, not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        read_ = ends[0];
        write_ = ends[1];
        ::fcntl(write_, F_SETPIPE_SZ, 4096); // the smallest pipe, so that it fills at once
    }
    ~Pipe()
    {
        CloseReadEnd();
        if (write_ >= 0) ::close(write_);
    }

    int WriteEnd() const { return write_; }
    void CloseReadEnd()
    {
        if (read_ >= 0) ::close(read_);
        read_ = -1;
    }
    // Everything until the writing side is closed, read by a thread of its own.
    void StartReading()
    {
        reader_ = std::thread([this] {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(read_, buffer, sizeof buffer)) > 0) text_.append(buffer, static_cast<size_t>(got));
        });
    }
    std::string TextAfterClosing()
    {
        ::close(write_);
        write_ = -1;
        if (reader_.joinable()) reader_.join();
        return text_;
    }

private:
    int read_ = -1;
    int write_ = -1;
    std::thread reader_;
    std::string text_;
};

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ConsoleWriter, LinesArriveWholeAndInOrder)
{
    Pipe pipe;
    pipe.StartReading();
    std::vector<std::string> posted;
    {
        ConsoleWriter writer(pipe.WriteEnd());
        for (int i = 0; i < 300; ++i) {
            posted.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i * 7 % 900), 'x'));
            writer.Post(posted.back());
        }
    }
    EXPECT_EQ(SplitLines(pipe.TextAfterClosing()), posted);
}

TEST(ConsoleWriter, AReaderThatStopsCostsLinesThatAreCountedWhereTheyWentMissing)
{
    Pipe pipe;
    constexpr int kLines = 200;
    uint64_t lost = 0;
    {
        ConsoleWriter writer(pipe.WriteEnd(), 8 * 510, std::chrono::seconds(5)); // eight lines queued
        const auto start = Clock::now();
        for (int i = 0; i < kLines; ++i) writer.Post("line " + std::to_string(i) + " " + std::string(500, 'x'));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "posting waited for the reader";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_GT(writer.LostLines(), 0u);
        // The reader comes back and takes what was queued; the next line to get through tells what was
        // lost before it.
        pipe.StartReading();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.Post("line " + std::to_string(kLines) + " after");
        lost = writer.LostLines();
    }
    const std::vector<std::string> lines = SplitLines(pipe.TextAfterClosing());
    int expected = 0;
    uint64_t told = 0;
    for (const std::string& line : lines) {
        unsigned long count = 0;
        if (std::sscanf(line.c_str(), "pellora: %lu lines not written here: the output was not being read", &count) ==
            1) {
            expected += static_cast<int>(count);
            told += count;
            continue;
        }
        ASSERT_EQ(line.rfind("line " + std::to_string(expected) + " ", 0), 0u) << line.substr(0, 40);
        ++expected;
    }
    EXPECT_EQ(expected, kLines + 1) << "every line either written or counted";
    EXPECT_EQ(told, lost);
    EXPECT_EQ(lines.back(), "line " + std::to_string(kLines) + " after");
}

TEST(ConsoleWriter, NeitherANeverReadPipeNorAGoneReaderHoldsUpItsOwner)
{
    {
        Pipe pipe; // read by nobody, ever
        const auto start = Clock::now();
        {
            ConsoleWriter writer(pipe.WriteEnd(), 16'000, std::chrono::milliseconds(200));
            for (int i = 0; i < 100; ++i) writer.Post(std::string(1000, 'y'));
        }
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    }
    {
        Pipe pipe;
        pipe.CloseReadEnd();
        ConsoleWriter writer(pipe.WriteEnd(), 16'000);
        for (int i = 0; i < 10; ++i) writer.Post("to nobody");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (writer.LostLines() < 10 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(writer.LostLines(), 10u);
    }
}

} // namespace
