// Form-field decoding on any text a client can send: it never fails, gives one line per piece between
// "&"s, and never makes a piece longer than it was sent.
#include "platform/http/form_fields.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FormFields fields(text);

    size_t pieces = 0;
    if (!text.empty())
        pieces = static_cast<size_t>(std::count(text.begin(), text.end(), '&')) + (text.back() == '&' ? 0 : 1);
    if (fields.size() != pieces) std::abort();
    size_t start = 0;
    for (const std::string_view field : fields) {
        const size_t stop = std::min(text.find('&', start), text.size());
        if (field.size() > stop - start) std::abort();
        if (field != DecodeFormField(text.substr(start, stop - start))) std::abort();
        start = stop + 1;
    }
    if (DecodeEscapes(text).size() > text.size()) std::abort();
    return 0;
}
