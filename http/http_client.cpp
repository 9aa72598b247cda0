// The HTTP/1.1 client. It keeps the connection of the last request open when the
// reply allows it and sends the next request to the same server (or proxy) on it.
#include "http/http_client.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

#include "http/ascii.h"
#include "http/chunked_decoder.h"
#include "http/connection.h"
#include "http/cookie_jar.h"
#include "http/reply_parser.h"
#include "http/url.h"

namespace quillmar::http {
namespace {

// Large reads: each recv costs the same whatever it brings (under Wine above all).
constexpr std::size_t kReceiveBuffer = 1024 * 1024;
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr int kMaxInterimReplies = 16;
// What a redirect or error body keeps; the rest is read and dropped, up to
// kMaxErrorBodyRead: an error body beyond it is not read further, and its
// connection is closed.
constexpr std::size_t kMaxErrorBody = 64 * 1024;
constexpr std::uint64_t kMaxErrorBodyRead = 1024 * 1024;
// No body that goes to the caller's stream may be longer than the longest
// Content-Length the client reports.
constexpr std::uint64_t kMaxBody = std::numeric_limits<std::int32_t>::max();
// The largest piece of body reported by one OnWork event.
constexpr std::size_t kWorkBlock = 32 * 1024;

enum class Method { Head, Get };

// How a body copy ended: where its framing said (a length or the last chunk),
// so that the connection is at the start of the next reply; at the close, or
// the peer closed before its end; or cut at the copy's limit.
enum class BodyEnd { Framed, Closed, Cut };

// What the client needs of a reply head once the receive buffer moves on.
struct ReplyInfo {
    int status = 0;
    std::string statusLine;
    std::optional<std::string> contentLength;
    std::string transferEncoding;
    std::optional<std::string> location;
    std::vector<std::pair<std::string, bool>> cookies;  // value, Set-Cookie2
    // The server lets the connection stay open: HTTP/1.1 without "Connection: close".
    bool persistent = false;
};

// A "close" among the tokens of a Connection header.
bool SaysClose(std::string_view tokens) {
    while (!tokens.empty()) {
        const std::size_t comma = tokens.find(',');
        if (EqualsIgnoringCase(TrimBlanks(tokens.substr(0, comma)), "close")) return true;
        if (comma == std::string_view::npos) break;
        tokens.remove_prefix(comma + 1);
    }
    return false;
}

// The reported Content-Length: a whole number in the signed 32-bit range, else -1.
std::int64_t ReportedLength(const std::optional<std::string>& header) {
    if (!header) return -1;
    std::string_view text = *header;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18) return -1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return -1;
    return value;
}

// The Content-Length that frames the body: plain digits only; anything else reads to the close.
std::optional<std::uint64_t> FramingLength(const std::optional<std::string>& header) {
    if (!header || header->empty() || header->size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : *header) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

bool IsChunked(std::string_view codings) {
    // The last coding decides: "gzip, chunked" is chunked.
    std::size_t comma = codings.rfind(',');
    std::string_view last = comma == std::string_view::npos ? codings : codings.substr(comma + 1);
    return EqualsIgnoringCase(TrimBlanks(last), "chunked");
}

// A header value we send: nothing that could end the line or start another.
void CheckHeaderValue(const char* name, const std::string& value) {
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7f)
            throw HttpError(std::string("control byte in ") + name);
    }
}

}  // namespace

namespace {

// The receive buffer, kept by the client across requests so that it is allocated once.
struct ReceiveBuffer {
    std::vector<char> buffer;
    std::size_t begin = 0, end = 0;  // unread bytes of buffer
};

// One request from its request line to the end of its reply.
class Exchange {
  public:
    Exchange(HttpClient& client, ReceiveBuffer& receive, Connection& connection)
        : client_(client), receive_(receive), connection_(connection) {}

    // Reads the next reply head, skipping interim (1xx) replies.
    ReplyInfo ReadFinalHead() {
        for (int interim = 0;; ++interim) {
            ReplyInfo info = ReadHead();
            if (info.status >= 200) return info;
            if (interim >= kMaxInterimReplies) throw HttpError("too many interim replies");
        }
    }

    // Copies at most limit bytes of the body into sink, counting each copy for
    // OnWork from 0 (a chunked body restarts the count with every chunk).
    template <typename Sink>
    BodyEnd CopyBody(const ReplyInfo& info, std::uint64_t limit, Sink&& sink) {
        struct LimitReached {};
        std::int64_t count = 0;
        std::uint64_t total = 0;
        auto deliver = [&](const char* data, std::size_t size, bool restart) {
            if (restart) count = 0;
            const bool cut = size > limit - total;
            if (cut) size = static_cast<std::size_t>(limit - total);
            total += size;
            sink(data, size);
            for (std::size_t offset = 0; offset < size; offset += kWorkBlock) {
                count += static_cast<std::int64_t>(std::min(kWorkBlock, size - offset));
                if (client_.OnWork)
                    client_.OnWork(client_, WorkMode::Read, static_cast<std::int32_t>(count));
            }
            if (cut) throw LimitReached();
        };
        try {
            if (IsChunked(info.transferEncoding)) {
                CopyChunked(deliver);
                return BodyEnd::Framed;
            }
            if (const auto length = FramingLength(info.contentLength))
                return CopyLength(*length, deliver) ? BodyEnd::Framed : BodyEnd::Closed;
            CopyUntilClose(deliver);
            return BodyEnd::Closed;
        } catch (const LimitReached&) {
            return BodyEnd::Cut;
        }
    }

    // Reply bytes received so far in this exchange.
    std::uint64_t Received() const { return received_; }
    // Nothing received and not yet used: no byte beyond the end of the reply.
    bool BufferEmpty() const { return Available() == 0; }

  private:
    std::size_t Available() const { return receive_.end - receive_.begin; }
    const char* Data() const { return receive_.buffer.data() + receive_.begin; }
    void Consume(std::size_t n) {
        receive_.begin += n;
        if (receive_.begin == receive_.end) receive_.begin = receive_.end = 0;
    }

    // Receives more bytes behind those unread; false when the peer has closed.
    bool Fill() {
        auto& buffer = receive_.buffer;
        if (receive_.end == buffer.size()) {
            std::memmove(buffer.data(), buffer.data() + receive_.begin, Available());
            receive_.end -= receive_.begin;
            receive_.begin = 0;
        }
        const std::size_t got = connection_.Receive(
            buffer.data() + receive_.end, buffer.size() - receive_.end, client_.ReadTimeout);
        receive_.end += got;
        received_ += got;
        return got > 0;
    }

    ReplyInfo ReadHead() {
        std::size_t scanned = 0;
        std::size_t headEnd = 0;
        for (;;) {
            const std::size_t available = Available();
            const std::size_t prefix = std::min<std::size_t>(available, 7);
            if (std::memcmp(Data(), "HTTP/1.", prefix) != 0) throw HttpError("not an HTTP/1 reply");
            headEnd = FindHeadEnd(Data(), available, scanned);
            if (headEnd != 0 || available >= kMaxHead) break;
            scanned = available;
            if (!Fill()) throw HttpError("connection closed before the reply was complete");
        }
        if (headEnd == 0 || headEnd > kMaxHead) throw HttpError("reply head too long");

        ReplyHead head;
        if (ParseReplyHead(Data(), headEnd, head) != static_cast<long>(headEnd))
            throw HttpError("malformed reply head");
        ReplyInfo info;
        bool closes = false;
        info.status = head.status;
        info.statusLine = head.statusLine;
        for (const HeaderField& field : head.headers) {
            if (EqualsIgnoringCase(field.name, "Content-Length")) {
                // Two lengths that differ leave the body's end unknown.
                if (info.contentLength && *info.contentLength != field.value)
                    throw HttpError("conflicting Content-Length headers");
                info.contentLength = std::string(field.value);
            } else if (EqualsIgnoringCase(field.name, "Transfer-Encoding")) {
                if (!info.transferEncoding.empty()) info.transferEncoding += ", ";
                info.transferEncoding += field.value;
            } else if (EqualsIgnoringCase(field.name, "Location")) {
                if (!info.location) info.location = std::string(field.value);
            } else if (EqualsIgnoringCase(field.name, "Set-Cookie")) {
                info.cookies.emplace_back(std::string(field.value), false);
            } else if (EqualsIgnoringCase(field.name, "Set-Cookie2")) {
                info.cookies.emplace_back(std::string(field.value), true);
            } else if (EqualsIgnoringCase(field.name, "Connection")) {
                if (SaysClose(field.value)) closes = true;
            }
        }
        info.persistent = head.minorVersion >= 1 && !closes;
        // A transfer coding frames the body: a Content-Length beside it counts
        // for nothing (it may be the length of a body that never comes so).
        if (!info.transferEncoding.empty()) info.contentLength.reset();
        Consume(headEnd);
        return info;
    }

    template <typename Deliver>
    bool CopyLength(std::uint64_t length, Deliver& deliver) {
        while (length > 0) {
            if (Available() == 0 && !Fill()) return false;  // closed early: fewer bytes, no error
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(length, Available()));
            deliver(Data(), take, false);
            Consume(take);
            length -= take;
        }
        return true;
    }

    template <typename Deliver>
    void CopyUntilClose(Deliver& deliver) {
        for (;;) {
            if (Available() == 0 && !Fill()) return;
            const std::size_t take = Available();
            deliver(Data(), take, false);
            Consume(take);
        }
    }

    template <typename Deliver>
    void CopyChunked(Deliver& deliver) {
        ChunkedDecoder decoder;
        for (;;) {
            if (Available() == 0 && !Fill())
                throw HttpError("connection closed inside a chunked body");
            const ChunkedDecoder::Step step = decoder.Next(Data(), Available());
            switch (step.kind) {
                case ChunkedDecoder::Kind::Error:
                    throw HttpError("malformed chunked body");
                case ChunkedDecoder::Kind::Data:
                    deliver(step.data, step.size, step.chunkStart);
                    Consume(step.consumed);
                    break;
                case ChunkedDecoder::Kind::Done:
                    Consume(step.consumed);
                    return;
                case ChunkedDecoder::Kind::NeedMore:
                    Consume(step.consumed);
                    break;
            }
        }
    }

    HttpClient& client_;
    ReceiveBuffer& receive_;
    Connection& connection_;
    std::uint64_t received_ = 0;
};

// Thrown for a kept connection that the server had closed before any byte of
// the reply came: the request goes once more on a new connection.
struct StaleConnection {};

}  // namespace

// The connection left open by the last request, and where it leads.
struct KeptConnection {
    std::string host;
    std::uint16_t port = 0;
    std::unique_ptr<Connection> connection;
};

struct HttpClient::Impl {
    std::atomic<bool> interrupted{false};
    CookieJar cookies;
    std::optional<Url> lastUrl;
    ReceiveBuffer receive;
    KeptConnection kept;

    void Perform(HttpClient& client, const std::string& urlText, OutputStream* stream);
    // The kept connection when it leads to host:port and the server has sent
    // nothing on it since (neither bytes nor its close); else a new connection,
    // and whatever was kept is closed.
    std::unique_ptr<Connection> ConnectionTo(HttpClient& client, const std::string& host,
                                             std::uint16_t port, bool& reused);
    // Sends the request and reads the final reply head. A kept connection that
    // the server closed before the reply's first byte is replaced by a new one, once.
    ReplyInfo Send(HttpClient& client, const std::string& request, const std::string& host,
                   std::uint16_t port, std::unique_ptr<Connection>& connection);
};

std::unique_ptr<Connection> HttpClient::Impl::ConnectionTo(HttpClient& client,
                                                           const std::string& host,
                                                           std::uint16_t port, bool& reused) {
    std::unique_ptr<Connection> connection = std::move(kept.connection);
    reused = connection && kept.host == host && kept.port == port && connection->Quiet();
    if (!reused) {
        connection.reset();
        connection = std::make_unique<Connection>(host, port, client.ConnectTimeout, interrupted);
    }
    return connection;
}

ReplyInfo HttpClient::Impl::Send(HttpClient& client, const std::string& request,
                                 const std::string& host, std::uint16_t port,
                                 std::unique_ptr<Connection>& connection) {
    for (;;) {
        bool reused = false;
        connection = ConnectionTo(client, host, port, reused);
        receive.begin = receive.end = 0;
        Exchange exchange(client, receive, *connection);
        try {
            connection->SendAll(request, client.ReadTimeout);
            return exchange.ReadFinalHead();
        } catch (const ReadTimeoutError&) {
            throw;
        } catch (const InterruptedError&) {
            throw;
        } catch (const HttpError&) {
            if (!reused || exchange.Received() > 0) throw;
            // The server closed the kept connection meanwhile: nothing of this
            // request was answered, so it goes again on a new connection.
        }
    }
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

void HttpClient::Interrupt() { impl_->interrupted.store(true); }

void HttpClient::Head(const std::string& url) { impl_->Perform(*this, url, nullptr); }
void HttpClient::Get(const std::string& url, OutputStream& stream) {
    impl_->Perform(*this, url, &stream);
}

void HttpClient::Impl::Perform(HttpClient& client, const std::string& urlText,
                               OutputStream* stream) {
    ResponseInfo& response = client.Response;
    const RequestSettings& settings = client.Request;
    const ProxyConnectionInfo& proxy = client.ProxyParams;
    const Method method = stream ? Method::Get : Method::Head;
    response = ResponseInfo();
    if (interrupted.load()) {
        kept = {};
        throw InterruptedError("request interrupted");
    }

    const Url url = lastUrl ? ResolveUrl(*lastUrl, urlText) : ParseUrl(urlText);
    lastUrl = url;
    CheckHeaderValue("Accept", settings.Accept);
    CheckHeaderValue("User-Agent", settings.UserAgent);

    const bool viaProxy = !proxy.ProxyServer.empty();
    std::string request = method == Method::Get ? "GET " : "HEAD ";
    request += viaProxy ? AbsoluteUrl(url) : url.target;
    request += " HTTP/1.1\r\nHost: " + HostHeader(url) + "\r\n";
    if (!settings.Accept.empty()) request += "Accept: " + settings.Accept + "\r\n";
    request += "Accept-Encoding: identity\r\n";
    if (!settings.UserAgent.empty()) request += "User-Agent: " + settings.UserAgent + "\r\n";
    if (client.AllowCookies) {
        const std::string cookie = cookies.HeaderFor(url, std::time(nullptr));
        if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    }
    request += "\r\n";

    std::string host = url.host;
    std::uint16_t port = url.port;
    if (viaProxy) {
        host = proxy.ProxyServer;
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        // The system settings may name any 32-bit number: a port that no
        // connection can have fails the request, as a refused connection does.
        if (proxy.ProxyPort <= 0 || proxy.ProxyPort > 65535)
            throw HttpError("could not connect to " + host + ":" + std::to_string(proxy.ProxyPort) +
                            " (no such port)");
        port = static_cast<std::uint16_t>(proxy.ProxyPort);
    }

    if (receive.buffer.empty()) receive.buffer.resize(kReceiveBuffer);
    std::unique_ptr<Connection> connection;
    const ReplyInfo info = Send(client, request, host, port, connection);
    Exchange exchange(client, receive, *connection);
    // Kept for the next request only when this reply ends where its framing
    // says and nothing came behind it; every other way out closes it.
    auto keep = [&](bool bodyEnded) {
        if (info.persistent && bodyEnded && exchange.BufferEmpty())
            kept = {host, port, std::move(connection)};
    };
    response.ResponseCode = info.status;
    response.ContentLength = ReportedLength(info.contentLength);
    if (client.AllowCookies) {
        for (const auto& [value, version2] : info.cookies)
            cookies.Store(url, value, version2, std::time(nullptr));
    }

    // HEAD replies never have a body, whatever they announce; nor have 204 and 304.
    const bool hasBody = method == Method::Get && info.status != 204 && info.status != 304;
    const bool redirect =
        (info.status >= 300 && info.status <= 399 && info.status != 304) || info.location;
    if (!redirect && info.status >= 200 && info.status <= 299) {
        if (!hasBody) return keep(true);
        bool readBody = true;
        if (client.OnHeadersAvailable) client.OnHeadersAvailable(client, readBody);
        if (!readBody) return;  // the body stays unread, and its connection is closed
        const BodyEnd end = exchange.CopyBody(
            info, kMaxBody,
            [stream](const char* data, std::size_t size) { stream->Write(data, size); });
        if (end == BodyEnd::Cut) throw HttpError("reply body too large");
        return keep(end == BodyEnd::Framed);
    }

    std::string errorBody;
    keep(!hasBody || exchange.CopyBody(
                         info, kMaxErrorBodyRead, [&errorBody](const char* data, std::size_t size) {
                             const std::size_t room = kMaxErrorBody - errorBody.size();
                             errorBody.append(data, std::min(room, size));
                         }) == BodyEnd::Framed);
    if (redirect && client.OnRedirect) {
        std::string dest = info.location.value_or(std::string());
        std::int32_t numRedirect = 1;
        bool handled = false;
        std::string methodName = method == Method::Get ? "GET" : "HEAD";
        client.OnRedirect(client, dest, numRedirect, handled, methodName);
    }
    throw HttpProtocolError(info.status, info.statusLine, std::move(errorBody));
}

}  // namespace quillmar::http
