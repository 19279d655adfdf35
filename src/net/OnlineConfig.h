#pragma once
// The fixed facts of the online services: the program's version as the server sees it, the user
// agent, and the build-time settings (the update and telemetry host, the hosts a download or
// release-notes address may name, the telemetry salt and the port of every connection). The build
// passes the settings in as definitions; see the README's build-time settings.

#include <windows.h>
#include <winhttp.h>

#include "SortwellVersion.h"

#include <string>
#include <vector>

// The program's own version, compared with the server's and sent in the user agent; the installer
// and the release document are named after the same number.
constexpr wchar_t kAppVersion[] = SORTWELL_VERSION_WIDE;
constexpr wchar_t kProductName[] = L"Sortwell";

// "Sortwell/1.0", for every request.
std::wstring UserAgent();

// The host of the update endpoint and of the telemetry endpoint; empty when the build names none.
std::wstring UpdateHost();

// False for a build without an update host: the update check then asks nothing and says that
// updates are not configured.
bool UpdatesConfigured();

// The allowed download and release-notes hosts, lower case, in build order.
const std::vector<std::wstring>& AllowedDownloadHosts();

// The salt of the anonymous install id.
std::wstring TelemetrySalt();

// The port of every connection: the update check, the release notes, the download and telemetry.
INTERNET_PORT OnlinePort();

#ifdef SORTWELL_NET_TEST_SEAMS
// Only in the net tests' build: the port the test's own server listens on (0 restores the built-in
// test port, or the environment's SORTWELL_TEST_ONLINE_PORT when set). The program itself has no way
// to change the port at run time.
void SetOnlinePortForTests(INTERNET_PORT port);
// Only in the net tests' build: UpdateHost() answers empty while set, as in a build without one.
void SetUpdateHostUnsetForTests(bool unset);
#endif
