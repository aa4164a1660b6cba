#include "common/file_version.h"

#include "platform/regular_file.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace pellora {

namespace {

// Layout of the parts of a 64-bit ELF file that the reader needs.
constexpr size_t kFileHeaderSize = 64;
constexpr size_t kSectionHeaderSize = 64;
constexpr size_t kIdentClass = 4;
constexpr size_t kIdentData = 5;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kDataLittleEndian = 1;
constexpr size_t kSectionTableOffsetField = 0x28;
constexpr size_t kSectionEntrySizeField = 0x3A;
constexpr size_t kSectionCountField = 0x3C;
constexpr size_t kNameTableIndexField = 0x3E;
constexpr size_t kSectionNameField = 0x00;
constexpr size_t kSectionTypeField = 0x04;
constexpr size_t kSectionOffsetField = 0x18;
constexpr size_t kSectionSizeField = 0x20;
constexpr size_t kSectionLinkField = 0x28;
constexpr uint32_t kSectionTypeNoBits = 8; // occupies no bytes in the file
constexpr uint16_t kExtendedIndex = 0xFFFF; // the name table's index sits in section 0's link field
// A real section table is at most 65535 entries of 64 bytes; anything larger is garbage.
constexpr uint64_t kMaxSectionTableBytes = uint64_t{1} << 24;

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Read64(const uint8_t* p)
{
    return static_cast<uint64_t>(Read32(p)) | (static_cast<uint64_t>(Read32(p + 4)) << 32);
}

struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

Section DecodeSection(const uint8_t* entry)
{
    Section section;
    section.name = Read32(entry + kSectionNameField);
    section.type = Read32(entry + kSectionTypeField);
    section.offset = Read64(entry + kSectionOffsetField);
    section.size = Read64(entry + kSectionSizeField);
    section.link = Read32(entry + kSectionLinkField);
    return section;
}

// True when the section named at nameOffset in the name table is exactly `wanted`.
bool NameIs(const RegularFile& file, const Section& names, uint32_t nameOffset, std::string_view wanted)
{
    const uint64_t needed = wanted.size() + 1; // the name and its terminating NUL
    if (nameOffset > names.size || needed > names.size - nameOffset) return false;
    std::vector<char> text(needed);
    if (!file.ReadAt(names.offset + nameOffset, text.data(), needed)) return false;
    return std::string_view(text.data(), wanted.size()) == wanted && text[wanted.size()] == '\0';
}

bool ReadVersionRecord(const std::string& path, uint32_t (&record)[4])
{
    RegularFile file;
    if (!file.Open(path)) return false;

    uint8_t header[kFileHeaderSize];
    if (!file.ReadAt(0, header, sizeof header)) return false;
    constexpr uint8_t kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
    if (std::memcmp(header, kElfMagic, sizeof kElfMagic) != 0 || header[kIdentClass] != kClass64 ||
        header[kIdentData] != kDataLittleEndian)
        return false;

    const uint64_t tableOffset = Read64(header + kSectionTableOffsetField);
    const uint16_t entrySize = Read16(header + kSectionEntrySizeField);
    uint64_t count = Read16(header + kSectionCountField);
    uint64_t namesIndex = Read16(header + kNameTableIndexField);
    if (tableOffset == 0 || entrySize < kSectionHeaderSize) return false;

    // Section 0 carries the real count and name-table index when they do not fit the file header.
    uint8_t first[kSectionHeaderSize];
    if (!file.ReadAt(tableOffset, first, sizeof first)) return false;
    const Section zero = DecodeSection(first);
    if (count == 0) count = zero.size;
    if (namesIndex == kExtendedIndex) namesIndex = zero.link;
    if (count == 0 || namesIndex >= count) return false;
    if (count > kMaxSectionTableBytes / entrySize || tableOffset > file.Size() ||
        count * entrySize > file.Size() - tableOffset)
        return false;

    std::vector<uint8_t> table(count * entrySize);
    if (!file.ReadAt(tableOffset, table.data(), table.size())) return false;

    const Section names = DecodeSection(table.data() + namesIndex * entrySize);
    // A name table that does not lie wholly inside the file means a damaged file.
    if (names.type == kSectionTypeNoBits || names.offset > file.Size() || names.size > file.Size() - names.offset)
        return false;

    for (uint64_t i = 0; i < count; ++i) {
        const Section section = DecodeSection(table.data() + i * entrySize);
        if (!NameIs(file, names, section.name, PELLORA_VERSION_SECTION)) continue;
        if (section.type == kSectionTypeNoBits || section.size < kVersionRecordSize) return false;
        uint8_t bytes[kVersionRecordSize];
        if (!file.ReadAt(section.offset, bytes, sizeof bytes)) return false;
        for (size_t field = 0; field < 4; ++field) record[field] = Read32(bytes + field * 4);
        return true;
    }
    return false;
}

} // namespace

bool GetFileVersion(const std::string& path, int32_t& major, int32_t& minor, int32_t& release, int32_t& build)
{
    uint32_t record[4] = {};
    if (!ReadVersionRecord(path, record)) return false;
    major = static_cast<int32_t>(record[0]);
    minor = static_cast<int32_t>(record[1]);
    release = static_cast<int32_t>(record[2]);
    build = static_cast<int32_t>(record[3]);
    return true;
}

} // namespace pellora
