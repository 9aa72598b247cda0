#ifndef QUILLMAR_HTTP_URL_H
#define QUILLMAR_HTTP_URL_H

#include <cstdint>
#include <string>

namespace quillmar::http {

// An http:// URL taken apart. Every field is safe to put on a request line or
// into a header as it stands: the host was checked, and blanks, control bytes and
// bytes from 0x80 up in the path and query are percent-encoded.
struct Url {
    std::string host;   // lower case, without brackets
    bool ipv6 = false;  // host is an IPv6 literal (written in brackets)
    std::uint16_t port = 80;
    std::string target;  // path and query, never empty, starts with "/"
};

// Parses an absolute http:// URL; throws HttpError for any other scheme or a bad host or port.
Url ParseUrl(const std::string& text);

// Resolves text against base: an absolute URL stands alone, a reference without
// scheme ("//host/p", "/p", "p", "?q", "") is taken relative to base.
Url ResolveUrl(const Url& base, const std::string& text);

// "host", "host:port" when the port is not 80; IPv6 hosts in brackets.
std::string HostHeader(const Url& url);
// "http://" + HostHeader + target: the request target sent to a proxy.
std::string AbsoluteUrl(const Url& url);

}  // namespace quillmar::http

#endif
