// A settings file of any bytes: every key reads as an integer or its default, and writing one key
// changes what that key reads and nothing that any other key reads.
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace pellora;

namespace {

const char* const kKeys[] = {"serviceport", "startonwindows", "left", "top", "width", "height"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t choice = input.Take<uint8_t>();
    const int32_t value = input.Take<int32_t>();
    const std::string& path = ScratchPath("settings");
    WriteScratch(path, input.Rest());

    IniFile ini(path);
    const std::string section = choice & 0x80 ? "Settings" : "settings";
    int32_t before[6];
    for (int k = 0; k < 6; ++k) before[k] = ini.ReadInteger(section, kKeys[k], -12345);
    (void)ini.ReadBool(section, "startonwindows", false);
    (void)ini.ReadString("other", "x", "");

    const int written = choice % 6;
    ini.WriteInteger(section, kKeys[written], value);
    for (int k = 0; k < 6; ++k) {
        const int32_t now = ini.ReadInteger(section, kKeys[k], -12345);
        if (now != (k == written ? value : before[k])) std::abort();
    }
    return 0;
}
