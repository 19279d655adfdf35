/*
 * Pumps the thread's messages while the dialog exists, offering each first to the select-all
 * filter, then to dialog navigation, then to normal dispatch.
 */
#include "ui/ModalLoop.h"

#include "ui/KeyboardProcs.h"

void RunModalLoop(HWND dialog) {
    MSG msg;
    while (IsWindow(dialog)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            DestroyWindow(dialog);
            PostQuitMessage((int)msg.wParam);
            return;
        }
        if (got == -1)
            break;
        if (HandleSelectAllKey(msg))
            continue;
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The dialog is still alive here only after GetMessageW failed.
    if (IsWindow(dialog))
        DestroyWindow(dialog);
}
