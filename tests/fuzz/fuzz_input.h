#pragma once
// Small helpers the fuzz targets share: taking typed values off the front of the fuzzer's bytes, and
// a scratch file on a memory file system for targets whose code under test reads files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace pellora {

// The fuzzer's bytes, consumed from the front.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    template <typename T>
    T Take()
    {
        T value{};
        const size_t n = rest_.size() < sizeof(T) ? rest_.size() : sizeof(T);
        if (n > 0) std::memcpy(&value, rest_.data(), n);
        rest_.remove_prefix(n);
        return value;
    }
    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

// A file path of this process on /dev/shm (or the temporary folder), written anew for every input.
inline const std::string& ScratchPath(const char* name)
{
    static const std::string path = [name] {
        const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(folder) + "/pellora-fuzz-" + name + "-" + std::to_string(::getpid());
    }();
    return path;
}

inline void WriteScratch(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) std::abort();
        done += static_cast<size_t>(put);
    }
    ::close(fd);
}

} // namespace pellora
