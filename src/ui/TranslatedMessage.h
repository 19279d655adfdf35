#pragma once
// Message boxes whose text and title are looked up by their keys (app/Localization.h).

#include <windows.h>

// MessageBoxW with Translate(textKey) and Translate(titleKey); returns its answer (IDYES, IDOK ...).
int ShowTranslatedMessage(HWND owner, const wchar_t* textKey, const wchar_t* titleKey, UINT flags);
