#pragma once
// The built-in English texts: every key the program asks for, in the order the table defines them.

#include <cstddef>
#include <span>

struct BuiltInText {
    const wchar_t* key;
    const wchar_t* text;
};

// The keys of the interface lists, in their order, come first; keys the program has needed since
// are appended after them, so the order of the first ones never changes.
constexpr std::size_t kListedTextCount = 365;
constexpr std::size_t kBuiltInTextCount = kListedTextCount + 8 + 47 + 2 + 67;

// All built-in keys with their English texts, in table order.
std::span<const BuiltInText> GetBuiltInTexts();
