#include "core/ExtensionLists.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "core/RuleModel.h"

namespace {

// Function-local statics, so that code running during another file's static initialisation still
// finds the lists built.
const std::vector<ExtensionCategory>& BuiltInList() {
    static const std::vector<ExtensionCategory> kBuiltInCategories = {
        {L"images", L"png,jpg,jpeg,webp,gif,bmp,tif,tiff,svg,ico,heic,avif"},
        {L"videos", L"mp4,webm,avi,mkv,mov,wmv,flv,mpeg,mpg,m4v,3gp"},
        {L"audio", L"mp3,ogg,wav,flac,aac,m4a,wma,opus,aiff"},
        {L"documents", L"pdf,doc,docx,xls,xlsx,ppt,pptx,txt,rtf,odt,ods,odp,csv"},
        {L"archives", L"zip,rar,7z,tar,gz,bz2,xz,iso"},
        {L"code", L"c,cpp,h,hpp,py,js,ts,java,cs,rb,go,php,html,css,json,xml,yml,yaml,md"},
        {L"executables", L"exe,msi,bat,cmd,com,dll,sys,ps1"},
        {L"fonts", L"ttf,otf,woff,woff2,eot"},
    };
    return kBuiltInCategories;
}

std::mutex gCategoriesLock;

std::vector<ExtensionCategory>& WorkingList() {
    static std::vector<ExtensionCategory> gWorkingCategories = BuiltInList();
    return gWorkingCategories;
}

// The same blanks as the path helpers trim (space, tab, CR, LF); kept here because the core layer
// sits below the actions layer that owns those helpers.
// Narrows [start, end) of text to leave out blanks at either side.
void TrimRange(const std::wstring& text, size_t& start, size_t& end) {
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
}

std::wstring TrimBlanks(const std::wstring& text) {
    size_t start = 0, end = text.size();
    TrimRange(text, start, end);
    return text.substr(start, end - start);
}

struct CodePointRange {
    char32_t first, last;
};

// Letters (general category L*) and decimal digits (Nd) of the Unicode character database. The
// system's own classification calls superscripts ("mp³"), Roman numerals ("ⅻ") and other numbers
// digits or letters, and it sees only one UTF-16 unit at a time, so a letter outside the BMP
// (U+1D400) was refused: hence a table by code point.
const CodePointRange kLettersAndDigits[] = {
#include "core/LetterTable.inc"
};

// The code point that starts at text[i] and the UTF-16 units it takes (1, or 2 for a surrogate
// pair). A lone surrogate is returned as itself and classifies as neither letter nor digit.
char32_t CodePointAt(const std::wstring& text, size_t i, size_t end, size_t& units) {
    const char32_t high = text[i];
    units = 1;
    if (high >= 0xD800 && high <= 0xDBFF && i + 1 < end) {
        const char32_t low = text[i + 1];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            units = 2;
            return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return high;
}

// Checks text[start, end) character by character; false at the first that is not a letter or
// digit, or when there are not 1 to 32 of them.
bool IsLettersAndDigits(const std::wstring& text, size_t start, size_t end) {
    size_t count = 0;
    for (size_t i = start; i < end;) {
        size_t units = 1;
        if (!IsLetterOrDigitCodePoint(CodePointAt(text, i, end, units)))
            return false;
        i += units;
        ++count;
    }
    return count >= 1 && count <= kMaxExtensionLength;
}

bool IsValidExtension(const std::wstring& extension) {
    return IsLettersAndDigits(extension, 0, extension.size());
}

}  // namespace

bool IsLetterOrDigitCodePoint(char32_t codePoint) {
    if (codePoint < 0x80)
        return (codePoint >= U'a' && codePoint <= U'z') || (codePoint >= U'A' && codePoint <= U'Z') ||
               (codePoint >= U'0' && codePoint <= U'9');
    const CodePointRange* end = std::end(kLettersAndDigits);
    const CodePointRange* range = std::upper_bound(
        std::begin(kLettersAndDigits), end, codePoint,
        [](char32_t value, const CodePointRange& r) { return value < r.first; });
    if (range == std::begin(kLettersAndDigits))
        return false;
    --range;
    return codePoint <= range->last;
}

bool ParseExtensionList(const std::wstring& text, std::vector<std::wstring>& extensions) {
    extensions.clear();
    std::wstring trimmed = TrimBlanks(text);
    if (trimmed.empty())
        return false;
    std::vector<std::wstring> result;
    size_t start = 0;
    for (;;) {
        size_t comma = trimmed.find(L',', start);
        std::wstring piece = TrimBlanks(
            trimmed.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (!piece.empty() && piece[0] == L'.')
            piece.erase(0, 1);
        piece = LowerAscii(piece);
        if (!IsValidExtension(piece))
            return false;
        result.push_back(piece);
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    extensions = std::move(result);
    return true;
}

bool ExtensionListHolds(const std::wstring& text, const std::wstring& extension, bool& found) {
    found = false;
    bool listed = false;
    size_t start = 0, end = text.size();
    TrimRange(text, start, end);
    if (start == end)
        return false;
    for (size_t pieceStart = start;;) {
        size_t comma = text.find(L',', pieceStart);
        if (comma == std::wstring::npos || comma > end)
            comma = end;
        size_t a = pieceStart, b = comma;
        TrimRange(text, a, b);
        if (a < b && text[a] == L'.')
            ++a;
        const size_t length = b - a;
        if (!IsLettersAndDigits(text, a, b))
            return false;
        bool same = length == extension.size();
        for (size_t i = a; i < b; ++i) {
            const wchar_t c = text[i];
            const wchar_t folded = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
            same = same && folded == extension[i - a];
        }
        listed = listed || same;
        if (comma == end) {
            found = listed;
            return true;
        }
        pieceStart = comma + 1;
    }
}

bool IsValidExtensionList(const std::wstring& text) {
    std::vector<std::wstring> extensions;
    return ParseExtensionList(text, extensions);
}

const std::vector<ExtensionCategory>& BuiltInCategories() {
    return BuiltInList();
}

std::vector<ExtensionCategory> GetWorkingCategories() {
    std::lock_guard<std::mutex> lock(gCategoriesLock);
    return WorkingList();
}

void SetWorkingCategories(const std::vector<ExtensionCategory>& categories) {
    std::vector<ExtensionCategory> copy = categories;
    std::lock_guard<std::mutex> lock(gCategoriesLock);
    WorkingList().swap(copy);
}

void ResetWorkingCategories() {
    SetWorkingCategories(BuiltInList());
}
