#pragma once
// The contact address that every kit component shows after its revision in `Version`.
inline constexpr const char* kKitContactAddress = "kit@pellora.example";
