#pragma once
// The header lines of one request as the client sent them, for the request handler (which may look at
// Host, Origin, Referer and the like). Built on the handler pool from what the request reader kept;
// read-only for the handler.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora {

class HttpHeaders {
public:
    struct Field {
        std::string name; // as sent
        std::string value; // without the blanks around it
    };

    void Add(std::string name, std::string value) { fields_.push_back({std::move(name), std::move(value)}); }

    // The value of the first header of that name, letters of the name compared without regard to
    // case; nothing when the request has no such header.
    std::optional<std::string_view> Find(std::string_view name) const;
    // How many headers of that name the request has (a client may send one several times).
    std::size_t Count(std::string_view name) const;

    const std::vector<Field>& All() const { return fields_; }

private:
    std::vector<Field> fields_;
};

// ASCII letters compared without regard to case, as header names and method words are.
bool SameAsciiText(std::string_view a, std::string_view b);

} // namespace pellora
