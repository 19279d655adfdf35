/*
 * Carries one HTTPS request through asynchronous WinHTTP while its caller sees plain blocking
 * steps. Send and ReadAvailable start an operation and wait; OnRequestStatus, called by WinHTTP,
 * stores the outcome in the shared RequestRecord and sets its event. The steps build on each
 * other: OpenSession, Connect, Open, Send, then the header queries and body reads. Waits are
 * sliced so that an abort or the deadline is noticed, and StopDue then closes the handles. The
 * record is counted because a notification can still arrive after the caller has given up.
 */
#include "net/OnlineRequest.h"

#include <cstring>
#include <vector>

#include "net/OnlineConfig.h"

// What a request shares with WinHTTP's callbacks. The request owns one share from the start;
// WinHTTP owns the other from the moment the request handle carries the record as its context until
// that handle's HANDLE_CLOSING notification.
struct RequestRecord {
    std::atomic<long> owners{1};
    // Auto-reset: the wait that sees the signal also clears it, so the next step starts
    // unsignalled.
    HANDLE completed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Written by the callback before it sets completed.
    std::atomic<DWORD> completion{0};
    std::atomic<DWORD> value{0};  // bytes available, or bytes read
    std::atomic<DWORD> error{0};
    // Handed to WinHTTP, which may use them until the step completes or the handle is gone.
    std::wstring headers;
    std::string body;
    std::vector<char> buffer;
};

namespace {

// Gives up one share. fetch_sub returns the count before the subtraction, so 2 leaves the record
// to the other owner and 1 means this was the last, whichever thread that happens on.
void Release(RequestRecord* record) {
    if (record != nullptr && record->owners.fetch_sub(1) == 1) {
        if (record->completed != nullptr)
            CloseHandle(record->completed);
        delete record;
    }
}

void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* record = reinterpret_cast<RequestRecord*>(context);
    if (record == nullptr)
        return;  // the session's and the connection's own notifications
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            // The last notification a handle gets, so WinHTTP's share ends here and the record
            // must not be touched afterwards.
            Release(record);
            return;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            record->value.store(0);
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            // Here info points to the byte count, while for READ_COMPLETE it is the buffer and the
            // count comes in length.
            record->value.store(info != nullptr ? *static_cast<DWORD*>(info) : 0);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            record->value.store(length);
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            record->error.store(info != nullptr ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError
                                                : (DWORD)ERROR_WINHTTP_INTERNAL_ERROR);
            break;
        // Progress notices, such as a handle being created, finish no step and must not wake the
        // waiter.
        default:
            return;
    }
    // Stored after value and error and before the event, so a woken WaitFor finds all three
    // belonging to the same step.
    record->completion.store(status);
    SetEvent(record->completed);
}

}  // namespace

OnlineRequest::OnlineRequest(const OnlineTimeouts& timeouts, DWORD deadlineMs, const std::atomic<bool>* abort)
    : timeouts_(timeouts), abort_(abort), record_(new RequestRecord) {
    // One deadline spans the whole request, not each step; a deadlineMs of 0 leaves deadline_
    // unset and the request without one.
    if (deadlineMs > 0)
        deadline_ = GetTickCount64() + deadlineMs;
}

OnlineRequest::~OnlineRequest() {
    // Closing first starts the end of WinHTTP's share; the request's own share goes after it, and
    // the later of the two frees the record.
    Close();
    Release(record_);
}

// Children go before their parents: request, connection, session.
void OnlineRequest::Close() {
    request_.Reset();
    connection_.Reset();
    session_.Reset();
}

bool OnlineRequest::Fail(DWORD error) {
    // A failure reported with code 0 would read as success, so it gets a general error instead.
    error_ = error != 0 ? error : (DWORD)ERROR_WINHTTP_INTERNAL_ERROR;
    return false;
}

// Checked before every step and between the slices of every wait: the abort or the deadline closes
// the handles and makes this and every later step fail.
bool OnlineRequest::StopDue() {
    // Once stopped, the first reason stays in error_ and the handles are not closed again.
    if (stopped_)
        return true;
    DWORD error = 0;
    // The abort is asked first, so a request both aborted and overdue reports the cancellation.
    if (abort_ != nullptr && abort_->load())
        error = ERROR_WINHTTP_OPERATION_CANCELLED;
    else if (deadline_ != 0 && GetTickCount64() >= deadline_)
        error = ERROR_WINHTTP_TIMEOUT;
    if (error == 0)
        return false;
    stopped_ = true;
    error_ = error;
    Close();
    return true;
}

// Waits for the completion of the step just started.
bool OnlineRequest::WaitFor(DWORD completion) {
    for (;;) {
        if (StopDue())
            return false;
        DWORD slice = kWaitSliceMs;
        if (deadline_ != 0) {
            ULONGLONG now = GetTickCount64();
            // Shortens the last slice to end at the deadline: with 30 ms left and a longer slice,
            // it waits 30 ms, and the next StopDue reports the timeout.
            if (deadline_ > now && deadline_ - now < slice)
                slice = (DWORD)(deadline_ - now);
        }
        if (WaitForSingleObject(record_->completed, slice) == WAIT_OBJECT_0)
            break;
    }
    DWORD got = record_->completion.load();
    if (got == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR)
        return Fail(record_->error.load());
    // A completion of some other step means that the request is out of step with WinHTTP, so its
    // value cannot be used.
    if (got != completion)
        return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    return true;
}

bool OnlineRequest::OpenSession() {
    if (StopDue())
        return false;
    std::wstring agent = UserAgent();
    HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    // Windows before 8.1 does not know the automatic proxy type and rejects it as an invalid
    // parameter; the default proxy setting serves there.
    if (session == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session == nullptr)
        return Fail(GetLastError());
    // Owned before the callback is set, so a failure below leaves the session to Close.
    session_.Reset(session);
    // Inherited by the connection and the request; only the request carries the record as context.
    if (WinHttpSetStatusCallback(session, OnRequestStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return Fail(GetLastError());
    return true;
}

bool OnlineRequest::Connect(const std::wstring& host) {
    if (StopDue() || !session_)
        return false;
    // Contacts nobody yet: WinHTTP looks up the name and connects when the request is sent.
    connection_.Reset(WinHttpConnect(session_.Get(), host.c_str(), OnlinePort(), 0));
    return connection_ ? true : Fail(GetLastError());
}

bool OnlineRequest::Open(const wchar_t* verb, const std::wstring& path) {
    if (StopDue() || !connection_)
        return false;
    // Without the event no completion could be waited for.
    if (record_->completed == nullptr)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    HINTERNET request = WinHttpOpenRequest(connection_.Get(), verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (request == nullptr)
        return Fail(GetLastError());
    // WinHTTP's share of the record starts with the context; without it no callback would find the
    // request's waits, so a request whose context cannot be set is not used.
    record_->owners.fetch_add(1);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(record_);
    if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
        DWORD error = GetLastError();
        // Takes back the share just added. The request still holds its own, so the count returns
        // to 1 and nothing is freed; the closing notification carries no context and is ignored by
        // the callback.
        record_->owners.fetch_sub(1);
        WinHttpCloseHandle(request);
        return Fail(error);
    }
    request_.Reset(request);
    // A redirect comes back as an ordinary answer, so the caller reads its target with Location
    // and decides whether to follow it.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    WinHttpSetTimeouts(request, timeouts_.resolveMs, timeouts_.connectMs, timeouts_.sendMs,
                       timeouts_.receiveMs);
    // WinHttpSetTimeouts' receive timeout does not bound the wait for the response headers on every
    // WinHTTP (Wine applies it only to body reads).
    DWORD responseTimeout = (DWORD)timeouts_.receiveMs;
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                     sizeof(responseTimeout));
    return true;
}

// Sends the request and waits for the response headers. True says only that an answer came;
// whether the server agreed is for Status to tell.
bool OnlineRequest::Send(const std::wstring& headers, const std::string& body) {
    if (StopDue() || !request_)
        return false;
    // Copied into the record because WinHTTP may read both after the call returns, even when a
    // stop ends this method early and the caller's strings are gone.
    record_->headers = headers;
    record_->body = body;
    const wchar_t* headerText = headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : record_->headers.c_str();
    void* bodyData = body.empty() ? WINHTTP_NO_REQUEST_DATA : record_->body.data();
    // A header length of -1 lets WinHTTP measure the null-terminated text.
    if (!WinHttpSendRequest(request_.Get(), headerText, headers.empty() ? 0 : (DWORD)-1L, bodyData,
                            (DWORD)body.size(), (DWORD)body.size(), reinterpret_cast<DWORD_PTR>(record_)))
        return Fail(GetLastError());
    if (!WaitFor(WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE))
        return false;
    // Allowed only once the send has completed, hence the two separate waits.
    if (!WinHttpReceiveResponse(request_.Get(), nullptr))
        return Fail(GetLastError());
    return WaitFor(WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE);
}

// The HTTP status code as a number; 0 when there is no request or no answer to read it from.
DWORD OnlineRequest::Status() const {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!request_ ||
        !WinHttpQueryHeaders(request_.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return status;
}

std::wstring OnlineRequest::Location() const {
    if (!request_)
        return L"";
    DWORD size = 0;
    // Called without a buffer to learn the size in bytes, terminator included. For "/a" that is 6;
    // the second call sets size to 4, without the terminator, and the text is cut to 2 characters.
    WinHttpQueryHeaders(request_.Get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return L"";
    std::wstring location(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request_.Get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                             location.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return L"";
    location.resize(size / sizeof(wchar_t));
    return location;
}

// False when the header is missing, does not start with a digit or is too large. Digits count up
// to the first other character, so "123 x" gives 123.
bool OnlineRequest::ContentLength(unsigned long long& length) const {
    length = 0;
    wchar_t text[32] = {};
    // Leaves the last character out, so the zeroed array stays terminated.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (!request_ || !WinHttpQueryHeaders(request_.Get(), WINHTTP_QUERY_CONTENT_LENGTH,
                                          WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX))
        return false;
    if (text[0] < L'0' || text[0] > L'9')
        return false;
    for (const wchar_t* c = text; *c >= L'0' && *c <= L'9'; ++c) {
        // Tested before multiplying: at or below this bound, length * 10 + 9 still fits in 64
        // bits.
        if (length > (~0ULL - 9) / 10)
            return false;  // more than any file could be
        length = length * 10 + (unsigned long long)(*c - L'0');
    }
    return true;
}

// Reads at most size bytes of the body. True with got at 0 is the end of the body; false is a
// failure or a stop.
bool OnlineRequest::ReadAvailable(char* buffer, DWORD size, DWORD& got) {
    got = 0;
    if (StopDue() || !request_)
        return false;
    if (!WinHttpQueryDataAvailable(request_.Get(), nullptr))
        return Fail(GetLastError());
    if (!WaitFor(WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE))
        return false;
    DWORD available = record_->value.load();
    if (available == 0)
        return true;
    // With 8000 bytes available and a size of 4095, this call takes 4095 and the rest is reported
    // by the next query.
    DWORD wanted = available < size ? available : size;
    // WinHTTP fills the record's buffer, which outlives this call should the read be cut short.
    if (record_->buffer.size() < wanted)
        record_->buffer.resize(wanted);
    if (!WinHttpReadData(request_.Get(), record_->buffer.data(), wanted, nullptr))
        return Fail(GetLastError());
    if (!WaitFor(WINHTTP_CALLBACK_STATUS_READ_COMPLETE))
        return false;
    got = record_->value.load();
    if (got > wanted)
        got = wanted;
    memcpy(buffer, record_->buffer.data(), got);
    return true;
}

// Stops after the piece that passes limit, so a result longer than limit tells the caller that the
// body was too large. With a limit of 10000 and full pieces of 4095, it returns 12285 bytes.
std::string OnlineRequest::ReadBodyUpTo(size_t limit) {
    std::string body;
    char piece[4095];
    DWORD got = 0;
    while (ReadAvailable(piece, sizeof(piece), got) && got > 0) {
        body.append(piece, got);
        if (body.size() > limit)
            break;
    }
    return body;
}

std::wstring WideFromUtf8(const std::string& bytes) {
    if (bytes.empty())
        return L"";
    // The first call measures, the second converts. With the length passed in, no terminator is
    // counted and embedded nulls survive; flags of 0 turn invalid bytes into replacement
    // characters instead of failing.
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
    // Measured first because the sizes differ: one wide character can take up to three bytes.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return "";
    std::string bytes((size_t)length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), bytes.data(), length, nullptr, nullptr);
    return bytes;
}
