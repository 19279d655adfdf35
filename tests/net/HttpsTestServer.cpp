/*
 * Starts the Python server as a separate process and talks to it only through files in a state
 * folder of its own. The constructor writes routes.json, launches the server, waits for ready.json
 * to learn the port, trusts the test CA and then points the online services at that port. Route
 * changes rewrite routes.json, and received requests are read back from numbered files. The
 * destructor asks for the end with a stop file and waits for the answer before it deletes the
 * folder.
 */
#include "net/HttpsTestServer.h"

#include <wincrypt.h>

#include <atomic>
#include <mutex>

#include "net/OnlineConfig.h"
#include "support/TestFiles.h"

namespace nettest {

namespace {

constexpr int kServerLifetimeSeconds = 120;

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 32) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// Turns each byte into one wide character without decoding, so it fits ASCII text only.
std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Adds the test CA to this prefix's CurrentUser Root store (once per process; adding it again is
// harmless). The store belongs to the test Wine prefix only.
bool TrustTestCa(const std::wstring& caPemPath, std::string& failure) {
    std::string pem = test::ReadBytes(caPemPath);
    if (pem.empty()) {
        failure = "no CA certificate";
        return false;
    }
    // The first call has no buffer and only reports the size needed; the second decodes into the
    // buffer and sets size to the bytes written.
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                              nullptr, nullptr)) {
        failure = "CA certificate is not PEM";
        return false;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                         nullptr, nullptr);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr) {
        failure = "cannot open the CurrentUser Root store";
        return false;
    }
    // With USE_EXISTING the call also succeeds when an earlier test process has already put the
    // certificate in the store.
    BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                  CERT_STORE_ADD_USE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    if (!added)
        failure = "cannot add the CA certificate";
    return added != FALSE;
}

std::atomic<int> gServerCounter{0};

}  // namespace

std::wstring LocalUrl(const std::string& path) {
    return L"https://localhost" + Widen(path);
}

HttpsTestServer::HttpsTestServer(bool untrusted) {
    std::string pki = SORTWELL_NET_PKI_DIR;
    // Process id plus counter keeps servers apart, both within a process and between tests running
    // side by side: the second server of process 40 gets runs/40-2.
    stateUnix_ =
        pki + "/runs/" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++gServerCounter);
    state_ = test::FromUnixPath(stateUnix_);
    // Process ids are reused, so a folder of the same name may be left from an earlier run. Its
    // old ready.json would otherwise be read as this server's port.
    test::RemoveTree(state_);
    if (!test::MakeFolder(state_)) {
        failure_ = "cannot create the server folder";
        return;
    }
    // Written before the launch, so the server finds a routes file, still an empty object, from
    // its first moment.
    WriteRoutes();
    std::wstring python = test::FromUnixPath(SORTWELL_NET_PYTHON);
    // The arguments keep their Unix form because a Linux program reads them; only the executable
    // path given to CreateProcessW is converted.
    std::wstring command = L"\"" + Widen(SORTWELL_NET_PYTHON) + L"\" \"" + Widen(SORTWELL_NET_SERVER_SCRIPT) +
                           L"\" --pki \"" + Widen(pki) + L"\" --state \"" + Widen(stateUnix_) +
                           L"\" --lifetime " + std::to_wstring(kServerLifetimeSeconds) +
                           (untrusted ? L" --untrusted" : L"");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(python.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        failure_ = "cannot start python3 (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    // Wine starts a Linux program without a Windows process handle; the server's files tell the rest.
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (process.hThread)
        CloseHandle(process.hThread);
    std::wstring ready = state_ + L"\\ready.json";
    ULONGLONG start = GetTickCount64();
    std::string text;
    while (GetTickCount64() - start < 30000) {
        text = test::ReadBytes(ready);
        if (!text.empty())
            break;
        Sleep(20);
    }
    // Takes the number after the first colon: {"port": 8443} gives 8443, as atoi skips the blank.
    // An empty text, after 30 seconds of waiting, gives 0 and counts as a failed start.
    size_t colon = text.find(':');
    int port = colon == std::string::npos ? 0 : atoi(text.c_str() + colon + 1);
    if (port <= 0) {
        failure_ = "the server did not report a port";
        return;
    }
    // Shared by all servers of the process: one success is enough, while a failed attempt leaves
    // trusted false, so the next server tries again.
    static std::mutex trustLock;
    static bool trusted = false;
    {
        std::lock_guard<std::mutex> lock(trustLock);
        if (!trusted)
            trusted = TrustTestCa(test::FromUnixPath(pki + "/ca.pem"), failure_);
        if (!trusted)
            return;
    }
    // Set last, because Started() reads it: a port other than 0 means that every step before has
    // succeeded.
    port_ = port;
    SetOnlinePortForTests((INTERNET_PORT)port_);
}

HttpsTestServer::~HttpsTestServer() {
    SetOnlinePortForTests(0);
    if (state_.empty())
        return;
    test::WriteBytes(state_ + L"\\stop", "stop");
    ULONGLONG start = GetTickCount64();
    // The folder must outlive the server's shutdown, since both the stop file and its answer lie
    // in it. The wait ends after 5 seconds at the latest and is skipped when the start failed.
    while (port_ != 0 && !test::Exists(state_ + L"\\stopped") && GetTickCount64() - start < 5000)
        Sleep(20);
    test::RemoveTree(state_);
}

void HttpsTestServer::SetRoute(const std::string& path, const Route& route) {
    Route stored = route;
    if (!route.bodyFile.empty()) {
        // Each copy gets a new name, so replacing a route never overwrites a body file that an
        // earlier answer may still be using. The route then keeps the bare name, relative to the
        // state folder.
        std::string name = "body-" + std::to_string(++fileCounter_) + ".bin";
        CopyFileW(route.bodyFile.c_str(), (state_ + L"\\" + Widen(name)).c_str(), FALSE);
        stored.bodyFile = Widen(name);
    }
    // Replacing in place keeps one entry per path, and so no key appears twice in the JSON object.
    for (auto& entry : routes_) {
        if (entry.first == path) {
            entry.second = stored;
            WriteRoutes();
            return;
        }
    }
    routes_.push_back({path, stored});
    WriteRoutes();
}

void HttpsTestServer::ClearRoutes() {
    routes_.clear();
    WriteRoutes();
}

void HttpsTestServer::WriteRoutes() {
    std::string json = "{";
    for (size_t i = 0; i < routes_.size(); ++i) {
        const Route& r = routes_[i].second;
        if (i > 0)
            json += ",";
        json += JsonString(routes_[i].first) + ":{\"status\":" + std::to_string(r.status);
        if (!r.bodyFile.empty())
            json += ",\"bodyFile\":" + JsonString(std::string(r.bodyFile.begin(), r.bodyFile.end()));
        else
            json += ",\"body\":" + JsonString(r.body);
        json += ",\"headers\":{";
        for (size_t h = 0; h < r.headers.size(); ++h) {
            if (h > 0)
                json += ",";
            json += JsonString(r.headers[h].first) + ":" + JsonString(r.headers[h].second);
        }
        json += "}";
        auto flag = [&json](const char* name, bool value) {
            json += std::string(",\"") + name + "\":" + (value ? "true" : "false");
        };
        auto number = [&json](const char* name, long long value) {
            json += std::string(",\"") + name + "\":" + std::to_string(value);
        };
        flag("noLength", r.noLength);
        number("chunk", r.chunk);
        number("chunkDelayMs", r.chunkDelayMs);
        flag("hang", r.hang);
        flag("trickleHeaders", r.trickleHeaders);
        flag("trickleBody", r.trickleBody);
        number("trickleMs", r.trickleMs);
        flag("endless", r.endless);
        number("contentLength", r.contentLength);
        json += "}";
    }
    json += "}";
    std::wstring target = state_ + L"\\routes.json";
    std::wstring temp = target + L".tmp";
    // Written under another name and then moved over the old file, so that the server does not
    // read a half-written routes.json.
    test::WriteBytes(temp, json);
    MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::vector<ReceivedRequest> HttpsTestServer::Requests() const {
    std::vector<ReceivedRequest> requests;
    // Files are numbered from 1 without gaps, so the first missing number ends the list.
    for (int n = 1;; ++n) {
        std::wstring file = state_ + L"\\request-" + std::to_wstring(n) + L".txt";
        if (!test::Exists(file))
            break;
        std::string raw = test::ReadBytes(file);
        ReceivedRequest request;
        size_t headEnd = raw.find("\r\n\r\n");
        // The blank line is found at the end of the last header: adding 2 keeps that header's own
        // CR LF in the head, and adding 4 starts the body after the blank line.
        request.head = raw.substr(0, headEnd == std::string::npos ? raw.size() : headEnd + 2);
        request.body = headEnd == std::string::npos ? "" : raw.substr(headEnd + 4);
        size_t space = raw.find(' ');
        size_t lineEnd = raw.find("\r\n");
        request.method = raw.substr(0, space);
        // The path is all that stands between the first blank and the first line end: "GET /a"
        // gives a blank at 3, a line end at 6 and so two characters, "/a".
        request.path = raw.substr(space + 1, lineEnd - space - 1);
        requests.push_back(request);
    }
    return requests;
}

}  // namespace nettest
