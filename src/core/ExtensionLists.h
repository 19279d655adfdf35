#pragma once
// Extension lists ("png, .JPG,webp") and the named extension categories offered by the rule
// editor's "Fill with" button.
//
// A list is stored as the user typed it and parsed wherever it is validated or used. The working
// category list is process-wide: it starts as the built-in list, the settings loader, the settings
// reset and the categories dialog replace it, and SaveSettings may read it from another thread.
// Callers replace and read it while holding SettingsLock; the functions below also guard the list
// itself with a private lock that is never held while calling out, so they are safe on any thread.

#include <string>
#include <vector>

// The longest extension a list may hold.
constexpr size_t kMaxExtensionLength = 32;  // characters (code points)

// A Unicode letter (general category L*) or decimal digit (Nd), by code point.
bool IsLetterOrDigitCodePoint(char32_t codePoint);

struct ExtensionCategory {
    std::wstring name;        // trimmed, non-empty
    std::wstring extensions;  // an extension list, trimmed
};

// Splits the list at ",", trims each piece, removes one leading ".", folds A-Z and checks that each
// piece is 1 to 32 letters or digits (Unicode classification). False, with extensions emptied, when
// the text is blank or any piece is invalid. Duplicates are kept.
bool ParseExtensionList(const std::wstring& text, std::vector<std::wstring>& extensions);

bool IsValidExtensionList(const std::wstring& text);

// The same reading as ParseExtensionList without building the list, for matching every file of a
// scan: false (found false too) when the list is invalid; otherwise true, with found telling whether one of
// its extensions equals extension (which must already be folded to lower-case A-Z).
bool ExtensionListHolds(const std::wstring& text, const std::wstring& extension, bool& found);

// The constant built-in categories: images, videos, audio, documents, archives, code, executables,
// fonts.
const std::vector<ExtensionCategory>& BuiltInCategories();

// A copy of the working list, in the user's order.
std::vector<ExtensionCategory> GetWorkingCategories();

// Replaces the working list as a whole.
void SetWorkingCategories(const std::vector<ExtensionCategory>& categories);

// Makes the working list a copy of the built-in list again.
void ResetWorkingCategories();
