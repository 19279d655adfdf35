#pragma once
// The window of a support address, class "TipsAddressDialogClass": the address in a large read-only
// field, a button that copies it to the clipboard and its QR code (or a note that the picture is
// missing). One at a time; it disables the main window while it is open.

#include <windows.h>

#include <string>

constexpr wchar_t kTipsAddressDialogClass[] = L"TipsAddressDialogClass";
constexpr int ID_ADDRESS_EDIT = 2047;
constexpr int ID_ADDRESS_COPY = 2045;
constexpr int ID_ADDRESS_QR = 2049;
constexpr int ID_ADDRESS_QR_MISSING = 2050;

bool RegisterTipsAddressDialogClass(HINSTANCE instance);

// Opens the dialog for this address with its QR picture (a relative path for FindResourceFile);
// when one is already open it is only brought to the front. Returns the dialog, or null (also for
// an empty address: a build without one opens nothing).
HWND OpenTipsAddressDialog(HWND owner, const std::wstring& title, const std::wstring& address,
                           const std::wstring& qrPicture);

// Puts text on the clipboard as Unicode text; false when the clipboard cannot be opened or filled
// (everything taken is released again).
bool CopyTextToClipboard(HWND owner, const std::wstring& text);

// The open dialog, or null.
HWND GetTipsAddressDialog();
