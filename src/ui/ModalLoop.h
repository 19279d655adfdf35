#pragma once
// The local message loop of the update dialogs: runs until the dialog is gone, with the select-all
// key filter and dialog navigation. A quit message taken here is posted again for the main loop.

#include <windows.h>

void RunModalLoop(HWND dialog);
