#include "core/ExtensionLists.h"

#include <windows.h>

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

// Letters and decimal digits of any script, by the system's Unicode character classification.
bool IsLetterOrDigit(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))
        return true;
    if (c < 0x80)
        return false;
    WORD type = 0;
    if (!GetStringTypeW(CT_CTYPE1, &c, 1, &type))
        return false;
    return (type & (C1_ALPHA | C1_DIGIT)) != 0;
}

bool IsValidExtension(const std::wstring& extension) {
    if (extension.empty() || extension.size() > kMaxExtensionLength)
        return false;
    for (wchar_t c : extension) {
        if (!IsLetterOrDigit(c))
            return false;
    }
    return true;
}

}  // namespace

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
        if (length == 0 || length > kMaxExtensionLength)
            return false;
        bool same = length == extension.size();
        for (size_t i = a; i < b; ++i) {
            const wchar_t c = text[i];
            if (!IsLetterOrDigit(c))
                return false;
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
