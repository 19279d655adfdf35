#pragma once
// The program's own state files (rules, settings, queue, window state): whole-file reads, atomic
// replacement, and the one-byte-per-character text form with CR LF line ends.

#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file into bytes. False (with an English reason) when it cannot be opened or read.
bool ReadFileBytes(const std::wstring& path, std::string& bytes, std::wstring* error = nullptr);

// Replaces the file at path by bytes so that a crash, a full disk or a failed write never leaves a
// truncated file behind: the bytes go to a unique sibling temporary file, are flushed, and the
// sibling is then renamed over the target. On any failure the previous file is left as it was, the
// temporary file is removed and the result is false with an English reason.
// A rename refused by another handle holding the target (a sharing violation, or access denied on
// a plain writable file) is retried for about half a second; any other failure ends at once.
bool WriteFileAtomically(const std::wstring& path, const std::string& bytes, std::wstring* error = nullptr);

// How many times a refused rename of WriteFileAtomically has been tried again since the process
// started (diagnostics for checks).
unsigned long long AtomicReplaceRetryCount();

// One byte per character: U+0000..U+00FF map to the byte of the same value. Characters above U+00FF
// must have been escaped by the caller (see EscapeWideChars); any left over become '?'.
std::string ToSingleByte(const std::wstring& text);
std::wstring FromSingleByte(const std::string& bytes);

// The lossless form of characters above U+00FF inside the single-byte files: each such UTF-16 code
// unit is written as a backslash, 'u' and four lower-case hex digits ("\u0416"). Files written
// before this form existed never hold a backslash followed by 'u' in an escaped field (their
// backslashes are doubled), so they read exactly as before. UnescapeWideChars turns "\uXXXX" back
// only when XXXX is four hex digits naming a unit above U+00FF, and leaves everything else alone.
std::wstring EscapeWideChars(const std::wstring& text);
std::wstring UnescapeWideChars(const std::wstring& text);

// The code unit of a "\uXXXX" escape starting at text[i] when it names one above U+00FF; else 0.
unsigned WideEscapeAt(const std::wstring& text, size_t i);

// The value of one hex digit (0-9, a-f, A-F), or -1.
int HexDigitValue(wchar_t c);

// A number field as the state files read it: leading ASCII white space (space, tab to carriage
// return) skipped, an optional sign and the leading decimal digits, saturated to 32 bits; the rest
// of the field is ignored and a field without digits is 0.
int32_t ReadNumberField(const std::wstring& field);

// Splits file content into lines: CR LF and a lone LF end a line; a CR not followed by LF stays in
// the line. A last line without line end is kept; an empty last segment after a final line end is not.
std::vector<std::string> SplitFileLines(const std::string& bytes);
