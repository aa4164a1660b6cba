#pragma once

namespace pellora {
// The contact address that every kit component shows after its revision in `version`.
inline constexpr const char* kKitContactAddress = "kit@pellora.example";

} // namespace pellora
