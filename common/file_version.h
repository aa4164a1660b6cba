#pragma once
// The kit's file helpers: reading the version record that the build embeds in an executable.
#include <cstdint>
#include <string>

namespace pellora {

// The ELF section that carries an executable's version record. The record is four little-endian
// 32-bit unsigned numbers in this order: major, minor, release, build. The build writes it with
// pellora_embed_version() (cmake/PelloraVersion.cmake), which names the section through this macro.
#define PELLORA_VERSION_SECTION ".qel_version"
inline constexpr std::size_t kVersionRecordSize = 16;

// Reads the version record of the 64-bit little-endian ELF file at path. Gives true and sets the four
// outputs when the file has the section and it holds a whole record; otherwise gives false and leaves
// the outputs as they were. Every offset in the file is checked against its size, so a truncated or
// damaged file gives false and never reads outside what was read from it.
bool GetFileVersion(const std::string& path, int32_t& major, int32_t& minor, int32_t& release, int32_t& build);

} // namespace pellora
