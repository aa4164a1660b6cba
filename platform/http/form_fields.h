#pragma once
// Decoding of URL-encoded form fields and request paths. Called on the handler pool, never on the
// I/O thread: decoding takes time and memory in proportion to what the client sent.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// Resolves the %-escapes of a text, left to right: "%XX" is the byte with the hexadecimal value XX;
// "%uXXXX" (or "%UXXXX") is the character with that code, converted to windows-1252 ("?" when the code
// page has no byte for it). A "%" consumes the characters of its escape even when they are not
// hexadecimal digits or the text ends early; an escape whose characters do not form a hexadecimal
// number adds nothing. Every other character is kept.
std::string DecodeEscapes(std::string_view text);

// One form field as sent: every "+" becomes a blank, then the escapes are resolved.
std::string DecodeFormField(std::string_view piece);

// The decoded form fields, in order: a list of text lines, each normally "name=value". Kept as one
// text and the end of each line in it, because a client can send a megabyte of "&": a string per line
// would cost some 32 bytes per byte received, this costs four.
class FormFields {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        Iterator() = default;
        Iterator(const FormFields* fields, std::size_t index) : fields_(fields), index_(index) {}
        std::string_view operator*() const { return (*fields_)[index_]; }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const FormFields* fields_ = nullptr;
        std::size_t index_ = 0;
    };

    FormFields() = default;
    // The text cut at every "&", each piece decoded whole (so an encoded "=" may split a name later).
    // An empty piece gives an empty line; a final "&" adds no line; an empty text gives no lines.
    explicit FormFields(std::string_view text);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t index) const
    {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(begin, ends_[index] - begin);
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, ends_.size()); }

private:
    std::string text_; // every decoded line, one after the other
    std::vector<std::uint32_t> ends_; // where each line ends in text_
};

} // namespace pellora
