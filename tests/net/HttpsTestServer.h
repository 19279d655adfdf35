#pragma once
// The net tests' own HTTPS server: Python's http.server with TLS on the loopback interface
// (https_test_server.py), started by the test under Wine as a Linux process, with a throw-away CA
// that this test process adds to its Wine prefix's CurrentUser Root store. No mock of WinHTTP: the
// program's requests go through the real WinHTTP, TLS and certificate checks.
//
// Each server gets a free port, which the test build of the online services is told to use, so net
// tests run side by side. The server ends by itself when the object goes away, when this process
// ends, or after its lifetime.

#include <windows.h>

#include <string>
#include <vector>

namespace nettest {

struct Route {
    int status = 200;
    std::string body;
    std::wstring bodyFile;  // a file copied into the server's folder and served instead of body
    std::vector<std::pair<std::string, std::string>> headers;
    bool noLength = false;  // no Content-Length: the body ends when the connection closes
    int chunk = 0;          // send the body in pieces of this size...
    int chunkDelayMs = 0;   // ...with this pause after each
    bool hang = false;      // read the request and never answer
    // A slow answer: the status line and headers, or the body, one byte every trickleMs. Each byte
    // comes inside any per-read timeout; the whole answer takes minutes.
    bool trickleHeaders = false;
    bool trickleBody = false;
    int trickleMs = 1750;
    bool endless = false;          // a body without Content-Length that never ends
    long long contentLength = -1;  // announced instead of the body's real length (when >= 0)
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string head;  // request line and headers, each line ending in CR LF
    std::string body;  // raw bytes
};

class HttpsTestServer {
  public:
    // untrusted: a self-signed certificate that the prefix does not trust.
    explicit HttpsTestServer(bool untrusted = false);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    bool Started() const { return port_ != 0; }
    int Port() const { return port_; }
    // Why it did not start, for the assertion message.
    const std::string& Failure() const { return failure_; }

    // Sets or replaces the answer for a path; takes effect with the next request.
    void SetRoute(const std::string& path, const Route& route);
    void ClearRoutes();

    // The requests received so far, in order.
    std::vector<ReceivedRequest> Requests() const;

  private:
    void WriteRoutes();

    std::string stateUnix_;
    std::wstring state_;
    int port_ = 0;
    std::string failure_;
    std::vector<std::pair<std::string, Route>> routes_;
    int fileCounter_ = 0;
};

// The release document served on the update endpoint's path.
constexpr char kReleasePath[] = "/Sortwell/releases/latest";
constexpr char kTelemetryPath[] = "/telemetry/v1/launch/";

// "https://localhost" + path; the port a url names does not matter to the program.
std::wstring LocalUrl(const std::string& path);

}  // namespace nettest
