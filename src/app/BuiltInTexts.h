#pragma once
// The built-in English texts: every key the program asks for, in the order the table defines them.

#include <cstddef>
#include <span>

struct BuiltInText {
    const wchar_t* key;
    const wchar_t* text;
};

constexpr std::size_t kBuiltInTextCount = 365;

// All built-in keys with their English texts, in table order.
std::span<const BuiltInText> GetBuiltInTexts();
