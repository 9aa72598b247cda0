#ifndef QUILLMAR_HTTP_HTTP_CLIENT_H
#define QUILLMAR_HTTP_HTTP_CLIENT_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "http/http_error.h"
#include "http/output_stream.h"

namespace quillmar::http {

enum class WorkMode { Read, Write };

struct ProxyConnectionInfo {
    std::string ProxyServer;  // empty: connect directly, whatever ProxyPort says
    std::int32_t ProxyPort = 0;
};

struct RequestSettings {
    std::string UserAgent;
    std::string Accept;
};

struct ResponseInfo {
    int ResponseCode = 0;
    // Content-Length of the last final reply, trimmed; -1 when missing, not a
    // whole number, outside the signed 32-bit range, or beside a Transfer-Encoding
    // (which frames the body instead). Two Content-Length headers that differ
    // fail the request.
    std::int64_t ContentLength = -1;
};

class HttpClient;

// Fires while a reply body is copied: workCount is the number of bytes of the
// current copy so far (it starts again for every chunk), one event per block of
// at most 32,768 bytes.
using WorkEvent = std::function<void(HttpClient& sender, WorkMode mode, std::int32_t workCount)>;
// Fires for a redirect reply (300..399 but 304, or any reply with a Location):
// dest is the Location as received, empty when there is none. The client
// follows no redirect itself: the request then fails with HttpProtocolError.
using RedirectEvent =
    std::function<void(HttpClient& sender, std::string& dest, std::int32_t& numRedirect,
                       bool& handled, std::string& method)>;

// Fires when the head of a GET reply from 200 to 299 with a body has been read,
// Response already filled in, before the body goes into the caller's stream.
// Setting vContinue to false leaves the body unread: Get then returns normally
// and the stream stays as it was.
using HeadersEvent = std::function<void(HttpClient& sender, bool& vContinue)>;

// An HTTP/1.1 client for http:// URLs. Not thread-safe, but for Interrupt().
class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::int32_t ConnectTimeout = 0;  // milliseconds; 0 or less waits without limit
    std::int32_t ReadTimeout = 0;     // milliseconds, each wait for data; 0 or less: no limit
    ProxyConnectionInfo ProxyParams;
    RequestSettings Request;
    bool AllowCookies = true;
    ResponseInfo Response;  // of the last request
    WorkEvent OnWork;
    RedirectEvent OnRedirect;
    HeadersEvent OnHeadersAvailable;

    // Both return normally only for a final reply from 200 to 299 without a
    // Location header. A URL without scheme and host is taken relative to the
    // previous request's URL. A body longer than 2147483647 bytes fails Get.
    void Head(const std::string& url);
    void Get(const std::string& url, OutputStream& stream);

    // From any thread: the request under way, and every later one, fails with
    // InterruptedError promptly (within a fraction of a second).
    void Interrupt();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillmar::http

#endif
