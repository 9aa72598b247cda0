// URL parsing and reference resolution for the request line and the Host header.
#include "http/url.h"

#include <string_view>

#include "http/ascii.h"
#include "http/http_error.h"

namespace quillmar::http {
namespace {

// Turns URL text into a Url whose parts can be written into a request, and turns a Url back into
// text. ParseUrl cuts off the fragment, checks the scheme, hands the authority to ParseAuthority,
// and sends the path through RemoveDotSegments and MakeTarget. ResolveUrl passes absolute and "//"
// references to ParseUrl and merges the others with the base's target. Bad input leaves through
// Fail as an HttpError, so no partly filled Url is returned.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

[[noreturn]] void Fail(const std::string& why, std::string_view text) {
    // The URL comes from outside: show only its printable bytes in the message.
    std::string shown;
    // Cut to 200 bytes to bound the message; blanks and control bytes turn into "?", so it stays
    // on one line.
    for (char c : text.substr(0, 200)) {
        const auto b = static_cast<unsigned char>(c);
        shown += b > 0x20 && b < 0x7f ? c : '?';
    }
    throw HttpError(why + ": " + shown);
}

// Length of a leading "scheme:", or 0 when text does not start with one.
std::size_t SchemeLength(std::string_view text) {
    if (text.empty() || !IsAlpha(text[0])) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i;
        // A "/" or "?" ends the search, so "a/b:c" has no scheme. "localhost:8080" does have one,
        // namely "localhost".
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Percent-encodes what must never reach a request line raw; keeps existing escapes.
std::string EncodeTarget(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Space becomes "%20" and byte 0xC3 becomes "%C3". "%" itself passes unchanged, so
        // encoding an already encoded target again alters nothing, which ResolveUrl needs when it
        // reuses the base's path.
        if (b <= 0x20 || b >= 0x7f) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The allowed characters leave out blanks, line ends, "%" and ":", so the name cannot break up a
// header line or be confused with a port.
bool ValidRegName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

bool ValidIpv6(std::string_view host) {
    if (host.size() < 2 || host.size() > 45) return false;
    for (char c : host) {
        if (!IsHex(c) && c != ':' && c != '.') return false;
    }
    return host.find(':') != std::string_view::npos;
}

// Parses "host[:port]" into url, throwing for anything that is not a plain host.
void ParseAuthority(std::string_view authority, std::string_view whole, Url& url) {
    // Tested before the split at ":", which would otherwise take "user" from "user:pw@host" as the
    // host.
    if (authority.find('@') != std::string_view::npos) Fail("URL with user information", whole);
    std::string_view portText;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) Fail("bad IPv6 host", whole);
        const std::string_view host = authority.substr(1, close - 1);
        if (!ValidIpv6(host)) Fail("bad IPv6 host", whole);
        url.host = LowerCase(host);
        url.ipv6 = true;
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') Fail("bad host", whole);
            portText = rest.substr(1);
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails: "::1" leaves
        // an empty host.
        const std::size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (!ValidRegName(host)) Fail("bad host", whole);
        url.host = LowerCase(host);
        url.ipv6 = false;
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    // The default also stands for an empty port, as in "host:".
    url.port = 80;
    if (!portText.empty()) {
        unsigned long port = 0;
        for (char c : portText) {
            // At most five digits are accepted, so the sum stays at 99999 or below and cannot
            // overflow before the range check.
            if (!IsDigit(c) || portText.size() > 5) Fail("bad port", whole);
            port = port * 10 + static_cast<unsigned long>(c - '0');
        }
        if (port == 0 || port > 65535) Fail("bad port", whole);
        url.port = static_cast<std::uint16_t>(port);
    }
}

std::string_view WithoutFragment(std::string_view text) { return text.substr(0, text.find('#')); }

// Splits "path?query" at the first "?"; query keeps its "?".
void SplitTarget(std::string_view target, std::string_view& path, std::string_view& query) {
    const std::size_t mark = target.find('?');
    path = target.substr(0, mark);
    query = mark == std::string_view::npos ? std::string_view() : target.substr(mark);
}

// Removes "." and ".." segments of a path (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string_view path) {
    std::string in(path), out;
    while (!in.empty()) {
        // Each round shortens the input, so the loop ends. For "/a/../c", "/a" moves to the
        // output, "/../" then removes it again and leaves "/c", which is moved last.
        if (in.starts_with("../")) {
            in.erase(0, 3);
        } else if (in.starts_with("./")) {
            in.erase(0, 2);
        } else if (in.starts_with("/./") || in == "/.") {
            // "/./x" becomes "/x", "/." becomes "/".
            in.erase(0, in.size() == 2 ? 1 : 2);
            in[0] = '/';
        } else if (in.starts_with("/../") || in == "/..") {
            in.erase(0, in.size() == 3 ? 2 : 3);
            in[0] = '/';
            const std::size_t slash = out.rfind('/');
            // With no segment left to drop, the output stays empty, so ".." cannot climb above the
            // root: "/../x" gives "/x".
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // The search starts at 1 to keep a segment's leading slash with it: "/a/b" gives up
            // "/a" and leaves "/b".
            const std::size_t next = in.find('/', 1);
            const std::size_t end = next == std::string::npos ? in.size() : next;
            out.append(in, 0, end);
            in.erase(0, end);
        }
    }
    return out;
}

// An empty path becomes "/", so the target is never empty and reading its first character is
// valid.
std::string MakeTarget(std::string_view path, std::string_view query) {
    std::string target = EncodeTarget(path.empty() ? std::string_view("/") : path);
    // Built by appending only: GCC 12 at -O3 warns falsely (-Wrestrict) about prepending.
    std::string out;
    if (target[0] != '/') out += '/';
    out += target;
    out += EncodeTarget(query);
    return out;
}

}  // namespace

Url ParseUrl(const std::string& text) {
    const std::string_view whole = WithoutFragment(text);
    const std::size_t schemeLength = SchemeLength(whole);
    if (schemeLength == 0) Fail("URL without scheme", text);
    if (LowerCase(whole.substr(0, schemeLength)) != "http") Fail("unsupported URL scheme", text);
    std::string_view rest = whole.substr(schemeLength + 1);
    if (rest.substr(0, 2) != "//") Fail("URL without host", text);
    rest.remove_prefix(2);
    const std::size_t authorityEnd = rest.find_first_of("/?");
    Url url;
    ParseAuthority(rest.substr(0, authorityEnd), text, url);
    std::string_view path, query;
    SplitTarget(
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd),
        path, query);
    // Dot segments are removed from the path alone; a query such as "?f=../x" keeps its dots.
    url.target = MakeTarget(RemoveDotSegments(path), query);
    return url;
}

Url ResolveUrl(const Url& base, const std::string& text) {
    const std::string_view ref = WithoutFragment(text);
    // A reference with its own scheme ignores the base, and ParseUrl throws if that scheme is not
    // http.
    if (SchemeLength(ref) != 0) return ParseUrl(text);
    if (ref.substr(0, 2) == "//") {
        std::string absolute = "http:";
        absolute += ref;
        return ParseUrl(absolute);
    }

    // Host, port and the IPv6 flag come from the base; only the target is replaced below.
    Url url = base;
    std::string_view basePath, baseQuery;
    SplitTarget(base.target, basePath, baseQuery);
    std::string_view path, query;
    SplitTarget(ref, path, query);
    if (path.empty()) {
        // "" keeps the base's query too; "?q" replaces it.
        url.target = MakeTarget(basePath, ref.empty() ? baseQuery : query);
        return url;
    }
    std::string merged;
    if (path[0] == '/') {
        merged = path;
    } else {
        // Everything after the base path's last slash is dropped: base "/a/b?x=1" with "../c"
        // merges to "/a/../c" and resolves to "/c". The base's query is not carried over.
        const std::size_t slash = basePath.rfind('/');
        merged = std::string(basePath.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
        if (merged.empty()) merged.push_back('/');
        merged += path;
    }
    url.target = MakeTarget(RemoveDotSegments(merged), query);
    return url;
}

// Puts back the brackets that ParseAuthority removed, since without them the address's colons
// would run into the port.
std::string HostHeader(const Url& url) {
    std::string host;
    if (url.ipv6) host += '[';
    host += url.host;
    if (url.ipv6) host += ']';
    if (url.port != 80) {
        host += ':';
        host += std::to_string(url.port);
    }
    return host;
}

// Needs no separator before the target, which already starts with "/".
std::string AbsoluteUrl(const Url& url) {
    std::string absolute = "http://";
    absolute += HostHeader(url);
    absolute += url.target;
    return absolute;
}

}  // namespace quillmar::http
