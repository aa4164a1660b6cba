#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end,
// with small helpers to put and read whole files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

class tlifetempfolder {
public:
    tlifetempfolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellora-life-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~tlifetempfolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    tlifetempfolder(const tlifetempfolder&) = delete;
    tlifetempfolder& operator=(const tlifetempfolder&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    static void Put(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    std::filesystem::path path_;
};
