#pragma once
// Localised text: UTF-16, as the string tables and the widgets hold it.
#include <string>
#include <string_view>

struct LocString {
    std::u16string text;

    LocString() = default;
    explicit LocString(std::u16string value) : text(std::move(value)) {}
    explicit LocString(std::u16string_view value) : text(value) {}
    explicit LocString(const char16_t* value) : text(value ? value : u"") {}

    const char16_t* c_str() const { return text.c_str(); }
    bool empty() const { return text.empty(); }
    size_t size() const { return text.size(); }
    operator std::u16string_view() const { return text; }

    friend bool operator==(const LocString& a, const LocString& b) { return a.text == b.text; }

    // The empty text, for callers that clear a label.
    static const LocString EmptyString;
};
