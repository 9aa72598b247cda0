#ifndef QUILLMAR_HTTP_HTTP_ERROR_H
#define QUILLMAR_HTTP_HTTP_ERROR_H

// The failures of the HTTP layer, from a URL that cannot be read up to a reply
// the request does not accept. The download sorts them by class.
#include <stdexcept>
#include <string>
#include <utility>

namespace quillmar::http {

// Every failure of a request is an HttpError (or one of the classes below).
class HttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A final reply outside 200..299, or a redirect. The body of such a reply is
// read into the error (up to a small limit; beyond a larger one it is not read
// at all), never into the caller's stream.
class HttpProtocolError : public HttpError {
  public:
    HttpProtocolError(int errorCode, const std::string& statusLine, std::string errorBody)
        : HttpError(statusLine), errorCode_(errorCode), errorBody_(std::move(errorBody)) {}
    int ErrorCode() const { return errorCode_; }
    const std::string& ErrorBody() const { return errorBody_; }

  private:
    int errorCode_;
    std::string errorBody_;
};

// The connection (to the server, or to the proxy) was not made in ConnectTimeout.
class ConnectTimeoutError : public HttpError {
  public:
    using HttpError::HttpError;
};

// No data came for ReadTimeout at some point of a request.
class ReadTimeoutError : public HttpError {
  public:
    using HttpError::HttpError;
};

// Interrupt() cut the request short.
class InterruptedError : public HttpError {
  public:
    using HttpError::HttpError;
};

}  // namespace quillmar::http

#endif
