#pragma once
#include <string>

namespace pellora {

// The running executable's full path, read once from /proc/self/exe. After an upgrade in place the
// link reads "<path> (deleted)"; that suffix is dropped so that the data and settings files stay put.
const std::string& ExecutablePath();

} // namespace pellora
