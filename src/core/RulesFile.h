#pragma once
// The rules file ("rules.rlz"): the folder list and every rule in one line-oriented text file, one
// byte per character, CR LF line ends, fields separated by "|". The same reader and writer serve
// the program's own file and the File menu's import and export.

#include <string>

// Writes the whole model (GetRuleStore()) to path, replacing the file atomically: on any failure the
// previous file is left as it was and the result is false, with an English reason. Call on the UI
// thread.
bool SaveRulesFile(const std::wstring& path, std::wstring* error = nullptr);

// Replaces the whole model by the file's content (under ModelLock). False only when the file cannot
// be read, in which case the model is left untouched. Damaged lines are skipped, never reported.
bool LoadRulesFile(const std::wstring& path);

// The escaping of text fields shared by the rules file and the queue file: "|" becomes "\p", a
// backslash becomes two, a line feed becomes "\n", and a character above U+00FF becomes "\u" and
// four lower-case hex digits of its UTF-16 code unit. UnescapeField undoes all four in one
// left-to-right scan; any other backslash stays as it is.
std::wstring EscapeField(const std::wstring& text);
std::wstring UnescapeField(const std::wstring& text);
