#include "net/OnlineRequest.h"

#include "net/OnlineConfig.h"

HINTERNET OpenOnlineSession() {
    std::wstring agent = UserAgent();
    HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    return session;
}

HINTERNET ConnectOnline(HINTERNET session, const std::wstring& host) {
    return WinHttpConnect(session, host.c_str(), OnlinePort(), 0);
}

HINTERNET OpenSecureRequest(HINTERNET connection, const wchar_t* verb, const std::wstring& path) {
    HINTERNET request = WinHttpOpenRequest(connection, verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (request != nullptr) {
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    }
    return request;
}

bool IsRedirectStatus(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::wstring ReadLocation(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return L"";
    std::wstring location(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(),
                             &size, WINHTTP_NO_HEADER_INDEX))
        return L"";
    location.resize(size / sizeof(wchar_t));
    return location;
}

void ApplyTimeouts(HINTERNET request, const OnlineTimeouts& timeouts) {
    WinHttpSetTimeouts(request, timeouts.resolveMs, timeouts.connectMs, timeouts.sendMs, timeouts.receiveMs);
    DWORD responseTimeout = (DWORD)timeouts.receiveMs;
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                     sizeof(responseTimeout));
}

DWORD ReadStatusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return status;
}

unsigned long long ReadContentLength(HINTERNET request) {
    wchar_t text[32] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return 0;
    unsigned long long length = 0;
    for (const wchar_t* c = text; *c >= L'0' && *c <= L'9'; ++c)
        length = length * 10 + (unsigned long long)(*c - L'0');
    return length;
}

std::string ReadBodyUpTo(HINTERNET request, size_t limit, const std::atomic<bool>* abort) {
    std::string body;
    char piece[4095];
    while (abort == nullptr || !abort->load()) {
        DWORD got = 0;
        if (!WinHttpReadData(request, piece, sizeof(piece), &got) || got == 0)
            break;
        body.append(piece, got);
        if (body.size() > limit)
            break;
    }
    return body;
}

std::wstring WideFromUtf8(const std::string& bytes) {
    if (bytes.empty())
        return L"";
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
    if (length <= 0)
        return L"";
    std::wstring text((size_t)length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), text.data(), length);
    return text;
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty())
        return "";
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return "";
    std::string bytes((size_t)length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), bytes.data(), length, nullptr, nullptr);
    return bytes;
}
