#pragma once
// File-name patterns of Name conditions: "*" stands for any run of characters, "?" for exactly one,
// every other character for itself with A to Z folded to a to z. There is no escape character.

#include <string>

// True when the whole text matches the pattern. A pattern that ends in two or more stars needs at
// least one character left for them ("a**" matches "ab" but not "a"); a single trailing star also
// matches nothing ("a*" matches "a"). Time is at most proportional to pattern length times text
// length, however many stars the pattern holds.
bool WildcardMatch(const std::wstring& pattern, const std::wstring& text);
