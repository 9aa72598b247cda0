// libFuzzer target: URL parsing and the resolution of redirect targets. The
// input is lines: the first is parsed as a URL, every further line is a
// Location resolved against the URL before it, as a chain of redirects is.
// Whatever comes out must be safe to send and must read back as itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_error.h"
#include "http/url.h"
#include "tests/support/fuzz_check.h"

namespace {

using quillmar::http::AbsoluteUrl;
using quillmar::http::HttpError;
using quillmar::http::ParseUrl;
using quillmar::http::ResolveUrl;
using quillmar::http::Url;

bool Same(const Url& a, const Url& b) {
    return a.host == b.host && a.ipv6 == b.ipv6 && a.port == b.port && a.target == b.target;
}

bool HostByteOk(char c, bool ipv6) {
    if ((c >= '0' && c <= '9') || c == '.') return true;
    if (ipv6) return (c >= 'a' && c <= 'f') || c == ':';
    return (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

void CheckSafe(const Url& url) {
    Check(!url.host.empty() && url.port != 0);
    for (char c : url.host) Check(HostByteOk(c, url.ipv6));
    Check(!url.target.empty() && url.target[0] == '/');
    for (char c : url.target) {
        const auto b = static_cast<unsigned char>(c);
        Check(b > 0x20 && b < 0x7f && c != '#');
    }
    // What is sent reads back as the same URL, and an empty reference is the URL itself.
    Check(Same(ParseUrl(AbsoluteUrl(url)), url));
    Check(Same(ResolveUrl(url, ""), url));
}

std::optional<Url> Attempt(const std::optional<Url>& base, const std::string& text) {
    try {
        return base ? ResolveUrl(*base, text) : ParseUrl(text);
    } catch (const HttpError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::optional<Url> current;
    std::size_t start = 0;
    for (int line = 0; start <= input.size() && line < 8; ++line) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string text(input.substr(start, end - start));
        start = end + 1;
        const std::optional<Url> next = Attempt(current, text);
        if (!next) {
            if (!current) return 0;  // no URL to start from
            continue;                // a refused redirect: the chain stays where it was
        }
        CheckSafe(*next);
        // An absolute URL means the same whatever it is resolved against.
        if (current && text.starts_with("http://")) Check(Same(*next, ParseUrl(text)));
        current = next;
    }
    return 0;
}
