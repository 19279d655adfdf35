#pragma once
// Hands a web address or a document to the shell ("open" verb, normal window). One place, so that
// tests can see what would be opened without starting a browser or a PDF viewer.

#include <windows.h>

#include <functional>
#include <string>

// ShellExecuteW's result: above 32 is success.
INT_PTR ShellOpen(HWND owner, const std::wstring& target);

// Test seam: replaces the shell call (an empty function restores it).
void SetShellOpenForTests(std::function<INT_PTR(HWND owner, const std::wstring& target)> open);
