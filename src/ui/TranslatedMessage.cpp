/*
 * Turns two translation keys into a system message box, passing the owner, the flags and the
 * answer through unchanged.
 */
#include "ui/TranslatedMessage.h"

#include <string>

#include "base/Localization.h"

int ShowTranslatedMessage(HWND owner, const wchar_t* textKey, const wchar_t* titleKey, UINT flags) {
    const std::wstring text = Translate(textKey);
    const std::wstring title = Translate(titleKey);
    return MessageBoxW(owner, text.c_str(), title.c_str(), flags);
}
