#include "core/WildcardMatch.h"

// How this works: the pattern is first brought into a form the classic greedy two-pointer
// algorithm can run. Runs of stars collapse to one star, because "**x" matches exactly what "*x"
// does. The one place where a run differs from a single star is the very end: a star that is
// followed by more pattern never matches at the end of the text, so a trailing run of two or more
// stars needs at least one character, which is what "?*" says. The matcher then walks text and
// pattern together and, on a mismatch, restarts the rest of the pattern one character further
// after the last star seen. Only the last star ever needs revisiting, so the work is bounded by
// pattern length times text length instead of growing exponentially with the number of stars.

namespace {

wchar_t FoldAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::wstring NormalisePattern(const std::wstring& pattern) {
    std::wstring out;
    out.reserve(pattern.size() + 1);
    size_t trailingStars = 0;
    for (wchar_t c : pattern) {
        if (c == L'*') {
            if (trailingStars == 0) {
                out.push_back(L'*');
            }
            ++trailingStars;
        } else {
            trailingStars = 0;
            out.push_back(c);
        }
    }
    if (trailingStars >= 2) {
        out.back() = L'?';
        out.push_back(L'*');
    }
    return out;
}

}  // namespace

bool WildcardMatch(const std::wstring& rawPattern, const std::wstring& text) {
    const std::wstring pattern = NormalisePattern(rawPattern);
    const size_t pn = pattern.size();
    const size_t tn = text.size();
    size_t p = 0;
    size_t t = 0;
    size_t starP = std::wstring::npos;  // position of the last star seen in the pattern
    size_t starT = 0;                   // text position that star currently stops at
    while (t < tn) {
        if (p < pn && pattern[p] == L'*') {
            starP = p++;
            starT = t;
        } else if (p < pn && (pattern[p] == L'?' || FoldAscii(pattern[p]) == FoldAscii(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::wstring::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pn && pattern[p] == L'*') {
        ++p;
    }
    return p == pn;
}
