/*
 * Table-driven checks of URL parsing, of resolving redirect references and of writing a URL back
 * as text or as a Host header value. ParseUrl turns text into a Url, whose fields are compared one
 * by one; ResolveUrl takes such a parsed Url as its base, and its result is compared through
 * AbsoluteUrl. Refused input is expected to raise HttpError in both functions.
 */
#include "http/url.h"

#include <gtest/gtest.h>

#include "http/http_error.h"

namespace quillmar::http {
namespace {

struct ParseCase {
    const char* text;
    const char* host;
    bool ipv6;
    int port;
    // The path together with its query, as it is to be sent; a fragment is not part of it.
    const char* target;
};

TEST(Url, ParsesHttpUrls) {
    const ParseCase cases[] = {
        {"http://example.com", "example.com", false, 80, "/"},
        {"HTTP://Example.COM/A/b", "example.com", false, 80, "/A/b"},
        {"http://127.0.0.1:8080/f.bin", "127.0.0.1", false, 8080, "/f.bin"},
        {"http://[::1]:81/x?y=1&z", "::1", true, 81, "/x?y=1&z"},
        {"http://[::1]/", "::1", true, 80, "/"},
        {"http://h:/p", "h", false, 80, "/p"},
        {"http://h?q=1", "h", false, 80, "/?q=1"},
        {"http://h/p#frag", "h", false, 80, "/p"},
        {"http://h/a/./b/../c", "h", false, 80, "/a/c"},
        {"http://h/a b\tc", "h", false, 80, "/a%20b%09c"},
        {"http://h/\xed\x95\x9c?\x80=\x01", "h", false, 80, "/%ED%95%9C?%80=%01"},
        {"http://h/x\r\nHost: evil", "h", false, 80, "/x%0D%0AHost:%20evil"},
        {"http://h/already%20escaped", "h", false, 80, "/already%20escaped"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Url url = ParseUrl(c.text);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.ipv6, c.ipv6);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.target, c.target);
    }
}

TEST(Url, RefusesWhatIsNotAPlainHttpUrl) {
    // Ports 0 and 65536 lie just outside the accepted range. A CR LF is refused in the host,
    // though in a path it is merely encoded.
    const char* const cases[] = {
        "https://example.com/", "ftp://example.com/", "file:///c:/x",    "mailto:a@b",
        "example.com/x",        "/relative",          "http:/one-slash", "http://",
        "http://user:pw@h/",    "http://h:0/",        "http://h:65536/", "http://h:8x/",
        "http://bad host/",     "http://h\r\nX: y/",  "http://[::1/",    "http://[zz::1]/",
        "http://h\xc3\xa9/",    "http://[::1]x/",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseUrl(text), HttpError);
    }
}

TEST(Url, ResolvesReferencesAgainstThePreviousUrl) {
    // The base has a directory, a file name, a query and a port other than 80, so each row shows
    // which of these a reference keeps: "other.bin" drops the file and query, "?new=2" just the
    // query, and "" nothing.
    const Url base = ParseUrl("http://h:81/dir/file.bin?old=1");
    const struct {
        const char* ref;
        const char* expected;
    } cases[] = {
        {"/abs/path", "http://h:81/abs/path"},
        {"other.bin", "http://h:81/dir/other.bin"},
        {"../up.bin", "http://h:81/up.bin"},
        {"sub/./x?q=2", "http://h:81/dir/sub/x?q=2"},
        {"?new=2", "http://h:81/dir/file.bin?new=2"},
        {"", "http://h:81/dir/file.bin?old=1"},
        {"//other:82/p", "http://other:82/p"},
        {"http://elsewhere/z", "http://elsewhere/z"},
        {"new file.bin", "http://h:81/dir/new%20file.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(AbsoluteUrl(ResolveUrl(base, c.ref)), c.expected);
    }
    // A redirect must not lead to a scheme that ParseUrl itself would refuse.
    EXPECT_THROW(ResolveUrl(base, "https://h/"), HttpError);
}

TEST(Url, HostHeaderCarriesThePortOnlyWhenNot80) {
    EXPECT_EQ(HostHeader(ParseUrl("http://h/")), "h");
    // A port 80 that was spelled out looks the same after parsing as the default, so it is left
    // out too.
    EXPECT_EQ(HostHeader(ParseUrl("http://h:80/")), "h");
    EXPECT_EQ(HostHeader(ParseUrl("http://h:8080/")), "h:8080");
    // Url.host holds an IPv6 address without brackets, so they have to be put back here.
    EXPECT_EQ(HostHeader(ParseUrl("http://[::1]/")), "[::1]");
    EXPECT_EQ(HostHeader(ParseUrl("http://[::1]:8080/")), "[::1]:8080");
}

}  // namespace
}  // namespace quillmar::http
