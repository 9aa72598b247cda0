#ifndef QUILLMAR_HTTP_COOKIE_JAR_H
#define QUILLMAR_HTTP_COOKIE_JAR_H

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "http/url.h"

namespace quillmar::http {

// Cookies set by replies, kept in memory and sent back to matching URLs only
// (domain and path matching as browsers do it, RFC 6265).
class CookieJar {
  public:
    // Takes one Set-Cookie value (version2: a Set-Cookie2 value, which may list
    // several cookies) received in a reply to url.
    void Store(const Url& url, std::string_view headerValue, bool version2, std::time_t now);
    // The Cookie header value for a request to url ("a=1; b=2"), empty when none match.
    std::string HeaderFor(const Url& url, std::time_t now) const;

    static constexpr std::size_t kMaxCookies = 300;
    static constexpr std::size_t kMaxCookieBytes = 4096;

  private:
    struct Cookie {
        std::string name, value, domain, path;
        bool hostOnly = true;
        bool persistent = false;
        std::time_t expiry = 0;
        std::uint64_t created = 0;
    };

    void StoreOne(const Url& url, std::string_view text, bool version2, std::time_t now);

    std::vector<Cookie> cookies_;
    std::uint64_t counter_ = 0;
};

// Parses a cookie date (RFC 6265, 5.1.1: "Sun, 06 Nov 1994 08:49:37 GMT" and its
// older forms); false when it is not one.
bool ParseCookieDate(std::string_view text, std::time_t& out);

}  // namespace quillmar::http

#endif
