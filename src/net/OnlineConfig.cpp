/*
 * Answers what the online services ask about their build: user agent, update host, download hosts,
 * salt and port. The values are compiled in; with the test seams, two atomics can override the
 * port and blank the host at run time.
 */
#include "net/OnlineConfig.h"

#include <atomic>

#include "core/RuleModel.h"

#ifndef SORTWELL_UPDATE_HOST
#error "SORTWELL_UPDATE_HOST comes from the build (CMakeLists.txt)"
#endif

namespace {

#ifdef SORTWELL_NET_TEST_SEAMS
std::atomic<int> gTestPort{0};
std::atomic<bool> gTestHostUnset{false};
#endif

// Cuts at each bar, lowers the case and drops empty pieces: "A||b|" gives "a" and "b". Past the
// last piece start becomes size + 1, which ends the loop.
std::vector<std::wstring> SplitHosts(const std::wstring& text) {
    std::vector<std::wstring> hosts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find(L'|', start);
        if (bar == std::wstring::npos)
            bar = text.size();
        std::wstring host = LowerAscii(text.substr(start, bar - start));
        if (!host.empty())
            hosts.push_back(host);
        start = bar + 1;
    }
    return hosts;
}

}  // namespace

std::wstring UserAgent() {
    return std::wstring(kProductName) + L"/" + kAppVersion;
}

std::wstring UpdateHost() {
#ifdef SORTWELL_NET_TEST_SEAMS
    if (gTestHostUnset.load())
        return L"";
#endif
    return SORTWELL_UPDATE_HOST;
}

bool UpdatesConfigured() {
    return !UpdateHost().empty();
}

const std::vector<std::wstring>& AllowedDownloadHosts() {
    // Split once, at the first call.
    static const std::vector<std::wstring> hosts = SplitHosts(SORTWELL_DOWNLOAD_HOSTS);
    return hosts;
}

std::wstring TelemetrySalt() {
    return SORTWELL_TELEMETRY_SALT;
}

INTERNET_PORT OnlinePort() {
#ifdef SORTWELL_NET_TEST_SEAMS
    int port = gTestPort.load();
    if (port > 0)
        return (INTERNET_PORT)port;
    // The test build of the whole program (sortwell_nettest.exe) gets its port from the test that
    // starts it.
    wchar_t text[16] = {};
    DWORD length = GetEnvironmentVariableW(L"SORTWELL_TEST_ONLINE_PORT", text, 16);
    // length is 0 for an unset variable and the size needed for a text that does not fit; both
    // fall through to the built-in port.
    if (length > 0 && length < 16 && _wtoi(text) > 0 && _wtoi(text) < 65536)
        return (INTERNET_PORT)_wtoi(text);
#endif
    return (INTERNET_PORT)SORTWELL_ONLINE_PORT;
}

#ifdef SORTWELL_NET_TEST_SEAMS
void SetOnlinePortForTests(INTERNET_PORT port) {
    gTestPort.store(port);
}

void SetUpdateHostUnsetForTests(bool unset) {
    gTestHostUnset.store(unset);
}
#endif
