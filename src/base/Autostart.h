#pragma once
// Starting with Windows: the per-user Run key value "Sortwell" = "<exe path>" --minimized.
// The setting startWithWindows is the truth; every start writes or deletes the value to match it,
// so the path follows the exe after it has been moved.

#include <string>

// Writes (enable) or deletes (disable) the Run value. True when the registry now says what was
// asked (deleting a value that does not exist succeeds). Always false in portable mode, without
// touching the registry.
bool SetAutostart(bool enable);

// The value data written for an executable path: the quoted path followed by " --minimized".
std::wstring AutostartCommandFor(const std::wstring& exePath);
