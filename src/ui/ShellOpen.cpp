/*
 * Passes an open request to the replacement function when one is set, otherwise to ShellExecuteW,
 * and returns that result unchanged to the caller.
 */
#include "ui/ShellOpen.h"

#include <shellapi.h>

#include <utility>

namespace {

std::function<INT_PTR(HWND, const std::wstring&)> gOpenForTests;

}  // namespace

INT_PTR ShellOpen(HWND owner, const std::wstring& target) {
    if (gOpenForTests)
        return gOpenForTests(owner, target);
    return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

void SetShellOpenForTests(std::function<INT_PTR(HWND owner, const std::wstring& target)> open) {
    gOpenForTests = std::move(open);
}
