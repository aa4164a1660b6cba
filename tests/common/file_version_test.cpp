/*
 * Checks GetFileVersion, which reads four 32-bit version numbers from a named section of an ELF
 * file. The tests cover this test program and a fixture program, a MiniElf built byte by byte, and
 * a long list of truncated, foreign and damaged files. Read resets the outputs to kUntouched
 * before each call, so every false result can also be checked for leaving them unchanged.
 * TempFiles gives each test a per-process scratch folder that Write fills and TearDown removes.
 * MiniElf lays out a valid file whose offsets all follow from its section name and payload, so a
 * variant can change one field and rebuild.
 */
#include "common/file_version.h"

#include "platform/exe_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace pellora;

namespace {

// Fields in the order GetFileVersion fills them; the defaulted == lets one EXPECT_EQ compare all
// four and print the case on failure.
struct Version {
    int32_t major, minor, release, build;
    bool operator==(const Version&) const = default;
};

// Values unlike any version expected in these tests, so finding all four intact after a call shows
// nothing was written.
constexpr Version kUntouched{-11, -22, -33, -44};

// Reads the version at path into outputs that start as kUntouched, so a false result can be checked
// for leaving them alone.
bool Read(const std::string& path, Version& version)
{
    version = kUntouched;
    return GetFileVersion(path, version.major, version.minor, version.release, version.build);
}

// A missing file fails the stream, and the iterator range is then empty, giving an empty vector.
std::vector<uint8_t> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side from sharing a folder;
        // create_directories does not fail when the folder already exists.
        dir_ = std::filesystem::temp_directory_path() / ("pellora_version_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (dir_ / name).string();
        // trunc lets one name be rewritten, as the damaged-byte test does for every variant it
        // tries.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path dir_;
};

// A minimal 64-bit little-endian ELF file: header, section-name table, one data section, and the
// section table (null entry, names, data) at the end, so that each field can be damaged on purpose.
struct MiniElf {
    std::string sectionName = PELLORA_VERSION_SECTION;
    // Sixteen bytes, the length of four 32-bit fields; short-record cuts it to 15.
    std::vector<uint8_t> payload = {7, 0, 0, 0, 0xFF, 0xFF, 0, 0, 3, 0, 0, 0, 0x70, 0x11, 0x01, 0};
    uint32_t payloadType = 1; // PROGBITS

    static constexpr size_t kHeader = 64;
    static constexpr size_t kEntry = 64;

    size_t NamesOffset() const { return kHeader; }
    // Offset 0 is the empty name, .shstrtab starts at 1 and the section name at 11, which is why
    // Section gets name offsets 1 and 11 and other-name damages byte kHeader + 11 + 1.
    std::string Names() const { return std::string("\0.shstrtab\0", 11) + sectionName + std::string("\0", 1); }
    size_t PayloadOffset() const { return NamesOffset() + Names().size(); }
    // Header, names, payload, then the table, with no padding between them; a 16-byte payload puts
    // the table 16 bytes after PayloadOffset.
    size_t TableOffset() const { return PayloadOffset() + payload.size(); }

    std::vector<uint8_t> Bytes() const
    {
        // Three table entries: the null section 0, left all zero, then the names and the payload.
        std::vector<uint8_t> out(TableOffset() + 3 * kEntry, 0);
        // ELF magic, then class 2 for 64-bit, data 1 for little-endian, and version 1.
        const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
        std::memcpy(out.data(), ident, sizeof ident);
        Put16(out, 0x10, 2); // executable
        Put16(out, 0x12, 0x3E); // x86-64
        Put32(out, 0x14, 1);
        // e_shoff at 0x28, e_ehsize at 0x34, e_shentsize at 0x3A, e_shnum at 0x3C and e_shstrndx
        // at 0x3E, as in the ELF64 header; the name table is section 1.
        Put64(out, 0x28, TableOffset());
        Put16(out, 0x34, kHeader);
        Put16(out, 0x3A, kEntry);
        Put16(out, 0x3C, 3);
        Put16(out, 0x3E, 1);
        const std::string names = Names();
        std::memcpy(out.data() + NamesOffset(), names.data(), names.size());
        std::memcpy(out.data() + PayloadOffset(), payload.data(), payload.size());
        Section(out, 1, 1, 3 /* STRTAB */, NamesOffset(), names.size());
        Section(out, 2, 11, payloadType, PayloadOffset(), payload.size());
        return out;
    }

    static void Put16(std::vector<uint8_t>& b, size_t at, uint64_t v) { PutN(b, at, v, 2); }
    static void Put32(std::vector<uint8_t>& b, size_t at, uint64_t v) { PutN(b, at, v, 4); }
    static void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) { PutN(b, at, v, 8); }
    static void PutN(std::vector<uint8_t>& b, size_t at, uint64_t v, size_t n)
    {
        // Little-endian: byte i takes bits 8i to 8i+7, so Put16 of 0x3E writes 3E then 00.
        for (size_t i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Section(std::vector<uint8_t>& b, size_t index, uint32_t name, uint32_t type, uint64_t offset,
                 uint64_t size) const
    {
        const size_t at = TableOffset() + index * kEntry;
        Put32(b, at + 0x00, name);
        Put32(b, at + 0x04, type);
        // sh_name, sh_type, sh_offset and sh_size of an ELF64 section header; sh_link at 0x28
        // stays zero unless a test sets it.
        Put64(b, at + 0x18, offset);
        Put64(b, at + 0x20, size);
    }
};

TEST(GetFileVersion, ReadsTheRecordThatTheBuildEmbedded)
{
    // This test program carries the project's version, 0.1.0.1; the fixture program its own.
    Version version;
    // ExecutablePath is this test binary itself, so this check depends on the build embedding the
    // record in it.
    ASSERT_TRUE(Read(ExecutablePath(), version));
    EXPECT_EQ(version, (Version{0, 1, 0, 1}));
    ASSERT_TRUE(Read(VERSION_FIXTURE_PATH, version));
    EXPECT_EQ(version, (Version{7, 65535, 3, 70000}));
}

TEST_F(TempFiles, ReadsEachFieldOfAMinimalFile)
{
    Version version;
    ASSERT_TRUE(Read(Write("mini", MiniElf().Bytes()), version));
    EXPECT_EQ(version, (Version{7, 65535, 3, 70000}));

    // A longer record is read from its start; section numbering carried in section 0 is understood.
    MiniElf longer;
    // resize keeps the first 16 bytes and pads to 24 with 0xAB, so the match shows only the
    // record's start is used.
    longer.payload.resize(24, 0xAB);
    ASSERT_TRUE(Read(Write("longer", longer.Bytes()), version));
    EXPECT_EQ(version, (Version{7, 65535, 3, 70000}));

    std::vector<uint8_t> extended = MiniElf().Bytes();
    const size_t table = MiniElf().TableOffset();
    // With e_shnum 0, ELF takes the count from section 0's sh_size; with e_shstrndx 0xFFFF, it
    // takes the name-table index from section 0's sh_link. Setting those to 3 and 1 describes the
    // same file.
    MiniElf::Put16(extended, 0x3C, 0); // count in section 0's size
    MiniElf::Put16(extended, 0x3E, 0xFFFF); // name-table index in section 0's link
    MiniElf::Put64(extended, table + 0x20, 3);
    MiniElf::Put32(extended, table + 0x28, 1);
    ASSERT_TRUE(Read(Write("extended", extended), version));
    EXPECT_EQ(version, (Version{7, 65535, 3, 70000}));
}

TEST_F(TempFiles, FilesWithoutARecordGiveFalseAndLeaveTheOutputs)
{
    std::vector<std::string> paths = {
        Write("empty", {}),
        Write("text", {'h', 'e', 'l', 'l', 'o', '\n'}),
        Write("magic-only", {0x7f, 'E', 'L', 'F'}),
        dir_.string(), // a folder, not a file
        (dir_ / "missing").string(),
    };
    // Added only where it exists, so the test still runs where /bin/true is absent.
    if (std::filesystem::exists("/bin/true")) paths.push_back("/bin/true"); // an ELF without the section

    const std::vector<uint8_t> self = Slurp(ExecutablePath());
    ASSERT_GT(self.size(), 4096u);
    // Prefixes of this binary, which reads true when whole, must each read false.
    for (const size_t length : {size_t{16}, size_t{64}, self.size() / 2, self.size() - 1})
        paths.push_back(Write("truncated-" + std::to_string(length), {self.begin(), self.begin() + length}));

    // Each variant starts from a fresh MiniElf and either patches bytes in place or edits the
    // MiniElf and rebuilds, so all offsets follow the edit.
    auto variant = [&](const std::string& name, auto change) {
        MiniElf elf;
        std::vector<uint8_t> bytes = elf.Bytes();
        change(elf, bytes);
        paths.push_back(Write(name, bytes));
    };
    const size_t table = MiniElf().TableOffset();
    const size_t payloadEntry = table + 2 * MiniElf::kEntry;
    variant("other-name", [](MiniElf&, auto& b) { b[MiniElf::kHeader + 11 + 1] = 'X'; });
    variant("longer-name", [](MiniElf& e, auto& b) { b = (e.sectionName += "x", e.Bytes()); });
    variant("prefix-name", [](MiniElf& e, auto& b) { b = (e.sectionName.pop_back(), e.Bytes()); });
    variant("short-record", [](MiniElf& e, auto& b) { b = (e.payload.resize(15), e.Bytes()); });
    variant("nobits-record", [](MiniElf& e, auto& b) { b = (e.payloadType = 8, e.Bytes()); });
    variant("32-bit", [](MiniElf&, auto& b) { b[4] = 1; });
    variant("big-endian", [](MiniElf&, auto& b) { b[5] = 2; });
    variant("no-table", [](MiniElf&, auto& b) { MiniElf::Put64(b, 0x28, 0); });
    // Points e_shoff at the file's end; the next variant sets it so close to the 64-bit limit that
    // adding the table's size would overflow.
    variant("table-past-end", [](MiniElf&, auto& b) { MiniElf::Put64(b, 0x28, b.size()); });
    variant("table-offset-wraps", [](MiniElf&, auto& b) { MiniElf::Put64(b, 0x28, UINT64_MAX - 8); });
    // 40 is below the 64-byte entry size; 0xFFFE entries of 64 bytes run far past the file; index
    // 3 equals the section count.
    variant("small-entries", [](MiniElf&, auto& b) { MiniElf::Put16(b, 0x3A, 40); });
    variant("too-many-sections", [](MiniElf&, auto& b) { MiniElf::Put16(b, 0x3C, 0xFFFE); });
    variant("names-index-out", [](MiniElf&, auto& b) { MiniElf::Put16(b, 0x3E, 3); });
    variant("huge-extended-count", [table](MiniElf&, auto& b) {
        MiniElf::Put16(b, 0x3C, 0);
        MiniElf::Put64(b, table + 0x20, UINT64_MAX / 2);
    });
    // table + 64 is section 1, the name table, just as payloadEntry is section 2.
    variant("names-past-end", [table](MiniElf&, auto& b) { MiniElf::Put64(b, table + 64 + 0x18, UINT64_MAX - 4); });
    variant("names-huge", [table](MiniElf&, auto& b) { MiniElf::Put64(b, table + 64 + 0x20, UINT64_MAX); });
    variant("name-offset-huge", [payloadEntry](MiniElf&, auto& b) { MiniElf::Put32(b, payloadEntry, UINT32_MAX); });
    variant("record-past-end",
            [payloadEntry](MiniElf&, auto& b) { MiniElf::Put64(b, payloadEntry + 0x18, b.size() - 8); });
    variant("record-offset-wraps",
            [payloadEntry](MiniElf&, auto& b) { MiniElf::Put64(b, payloadEntry + 0x18, UINT64_MAX - 4); });

    const std::vector<uint8_t> mini = MiniElf().Bytes();
    // Every seventh prefix of the minimal file, from empty to under its full size; as the table
    // sits at the end, each one lacks part of it.
    for (size_t length = 0; length < mini.size(); length += 7)
        paths.push_back(Write("mini-" + std::to_string(length), {mini.begin(), mini.begin() + length}));

    // Each path must both read false and leave all four outputs at kUntouched.
    for (const auto& path : paths) {
        Version version;
        EXPECT_FALSE(Read(path, version)) << path;
        EXPECT_EQ(version, kUntouched) << path;
    }
}

TEST_F(TempFiles, NoSingleDamagedByteMakesTheReaderFail)
{
    // Every byte of the header and the section table set to 0x00, 0x7F and 0xFF in turn: the reader
    // gives true or false but never reads outside the file (ASan would report it).
    const MiniElf elf;
    const std::vector<uint8_t> good = elf.Bytes();
    std::vector<size_t> positions;
    // Names and payload stay whole, so every damage lands on header or table fields that the
    // reader parses.
    for (size_t i = 0; i < MiniElf::kHeader; ++i) positions.push_back(i);
    for (size_t i = elf.TableOffset(); i < good.size(); ++i) positions.push_back(i);
    const std::string path = (dir_ / "damaged").string();
    for (const size_t at : positions) {
        for (const uint8_t value : {0x00, 0x7F, 0xFF}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] = value;
            Write("damaged", bytes);
            Version version;
            // A damaged byte may leave a readable file, so true is allowed, but a false result
            // must still leave the outputs alone.
            if (!Read(path, version)) {
                EXPECT_EQ(version, kUntouched) << at;
            }
        }
    }
}

} // namespace
