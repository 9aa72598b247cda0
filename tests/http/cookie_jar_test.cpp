/*
 * Stores Set-Cookie and Set-Cookie2 values as if they had come from a given URL, then compares the
 * Cookie header that the jar would send to other URLs. An empty header means that no stored cookie
 * matches. Storing and asking both take the time as an argument, so expiry is tested by passing a
 * later time instead of waiting. Each test that needs a jar builds its own, so no cookie passes
 * from one test to the next. The date parser is checked directly at the end.
 */
#include "http/cookie_jar.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmar::http {
namespace {

constexpr std::time_t kNow = 1700000000;  // 2023-11-14

// The default time equals the time at which the tests store, so only the expiry checks pass
// another one.
std::string SentTo(const CookieJar& jar, const char* url, std::time_t now = kNow) {
    return jar.HeaderFor(ParseUrl(url), now);
}

TEST(CookieJar, HostOnlyCookiesGoBackToTheirHostOnly) {
    CookieJar jar;
    jar.Store(ParseUrl("http://www.example.com/dir/file"), "a=1", false, kNow);
    EXPECT_EQ(SentTo(jar, "http://www.example.com/dir/other"), "a=1");
    EXPECT_EQ(SentTo(jar, "http://www.example.com:8080/dir/x"), "a=1");  // ports do not matter
    EXPECT_EQ(SentTo(jar, "http://example.com/dir/x"), "");
    EXPECT_EQ(SentTo(jar, "http://sub.www.example.com/dir/x"), "");
    EXPECT_EQ(SentTo(jar, "http://www.example.org/dir/x"), "");
    // The default path is the request's folder.
    EXPECT_EQ(SentTo(jar, "http://www.example.com/"), "");
    // "/dirt" begins with the text "/dir" but is not inside that folder, so a plain prefix
    // comparison would fail here.
    EXPECT_EQ(SentTo(jar, "http://www.example.com/dirt"), "");
}

TEST(CookieJar, DomainAttributeMatchesTheDomainAndItsSubdomains) {
    CookieJar jar;
    // The leading dot and the capital letter make no difference: the cookie belongs to
    // example.com.
    jar.Store(ParseUrl("http://a.example.com/"), "d=1; Domain=.Example.com; Path=/", false, kNow);
    EXPECT_EQ(SentTo(jar, "http://example.com/x"), "d=1");
    EXPECT_EQ(SentTo(jar, "http://b.example.com/x"), "d=1");
    // The host ends with the text "example.com", but not at a dot, so it is a different domain.
    EXPECT_EQ(SentTo(jar, "http://badexample.com/x"), "");
    EXPECT_EQ(SentTo(jar, "http://example.com.evil.net/x"), "");
}

TEST(CookieJar, RefusesDomainsTheHostIsNotIn) {
    CookieJar jar;
    const Url from = ParseUrl("http://a.example.com/");
    jar.Store(from, "x=1; Domain=other.com", false, kNow);
    jar.Store(from, "y=1; Domain=b.example.com", false, kNow);
    // "com" is a true suffix of the host, yet accepting it would send the cookie to x.com as well.
    jar.Store(from, "z=1; Domain=com", false, kNow);
    EXPECT_EQ(SentTo(jar, "http://other.com/"), "");
    EXPECT_EQ(SentTo(jar, "http://b.example.com/"), "");
    EXPECT_EQ(SentTo(jar, "http://a.example.com/"), "");
    EXPECT_EQ(SentTo(jar, "http://x.com/"), "");
    // An IP address matches only itself.
    jar.Store(ParseUrl("http://127.0.0.1/"), "ip=1; Domain=0.0.1", false, kNow);
    jar.Store(ParseUrl("http://127.0.0.1/"), "ip2=1; Domain=127.0.0.1", false, kNow);
    EXPECT_EQ(SentTo(jar, "http://127.0.0.1/"), "ip2=1");
}

TEST(CookieJar, PathMatchingAndOrder) {
    CookieJar jar;
    const Url from = ParseUrl("http://h/");
    jar.Store(from, "root=1; Path=/", false, kNow);
    jar.Store(from, "deep=2; Path=/a/b", false, kNow);
    jar.Store(from, "mid=3; Path=/a/", false, kNow);
    // The longest path comes first, whatever the order of storing: /a/b, then /a/, then /.
    EXPECT_EQ(SentTo(jar, "http://h/a/b/c"), "deep=2; mid=3; root=1");
    EXPECT_EQ(SentTo(jar, "http://h/a/b"), "deep=2; mid=3; root=1");
    // After "/a/b" comes "c" and not a slash, so that path does not match, while "/a/" still does.
    EXPECT_EQ(SentTo(jar, "http://h/a/bc"), "mid=3; root=1");
    // The request path lacks the final slash of "/a/", so only the root cookie matches.
    EXPECT_EQ(SentTo(jar, "http://h/a"), "root=1");
    EXPECT_EQ(SentTo(jar, "http://h/a?x=/a/b"), "root=1");
}

TEST(CookieJar, ReplacesAndRemoves) {
    CookieJar jar;
    const Url from = ParseUrl("http://h/");
    jar.Store(from, "a=1", false, kNow);
    jar.Store(from, "b=2", false, kNow);
    jar.Store(from, "a=3", false, kNow);
    // The new value of a takes the old one's place, ahead of b, although it was stored last.
    EXPECT_EQ(SentTo(jar, "http://h/"), "a=3; b=2");
    jar.Store(from, "a=gone; Max-Age=0", false, kNow);
    EXPECT_EQ(SentTo(jar, "http://h/"), "b=2");
    jar.Store(from, "b=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT", false, kNow);
    EXPECT_EQ(SentTo(jar, "http://h/"), "");
    jar.Store(from, "c=1; Max-Age=60", false, kNow);
    // The last second of life is 59: at exactly the storing time plus Max-Age the cookie is
    // already gone.
    EXPECT_EQ(SentTo(jar, "http://h/", kNow + 59), "c=1");
    EXPECT_EQ(SentTo(jar, "http://h/", kNow + 60), "");
    jar.Store(from, "d=1; Expires=Wed, 01 Jan 2098 00:00:00 GMT", false, kNow);
    EXPECT_EQ(SentTo(jar, "http://h/", kNow + 3600), "d=1");
}

TEST(CookieJar, SetCookie2ListsAndQuotedAttributes) {
    CookieJar jar;
    // The flag true selects Set-Cookie2 parsing: the comma starts a second cookie, and quotes are
    // taken off attributes but kept in the value of a.
    jar.Store(ParseUrl("http://www.example.com/"),
              "a=\"1\"; Version=\"1\"; Path=\"/\", b=2; Domain=\".example.com\"; Path=\"/\"", true,
              kNow);
    EXPECT_EQ(SentTo(jar, "http://www.example.com/x"), "a=\"1\"; b=2");
    EXPECT_EQ(SentTo(jar, "http://other.example.com/x"), "b=2");
}

TEST(CookieJar, IgnoresMalformedCookies) {
    CookieJar jar;
    const Url from = ParseUrl("http://h/");
    // In turn: no equals sign, an empty name, a name of blanks only, and a control character in
    // the name.
    for (const char* text : {"novalue", "=1", " =1", "a\x01=1"}) jar.Store(from, text, false, kNow);
    EXPECT_EQ(SentTo(jar, "http://h/"), "");
}

TEST(CookieJar, KeepsAtMostItsLimitOfCookiesDroppingTheOldest) {
    CookieJar jar;
    const Url from = ParseUrl("http://h/");
    const std::size_t stored = CookieJar::kMaxCookies + 2;
    for (std::size_t i = 0; i < stored; ++i)
        jar.Store(from, "c" + std::to_string(i) + "=1", false, kNow);
    const std::string sent = SentTo(jar, "http://h/");
    // The two oldest made room; the first kept is next, the newest is last.
    EXPECT_EQ(sent.find("c0=1"), std::string::npos);
    EXPECT_EQ(sent.find("c1=1"), std::string::npos);
    // Searching backwards from position 0 can only match at the very start, so this checks what
    // the header begins with.
    EXPECT_EQ(sent.rfind("c2=1; ", 0), 0u) << sent.substr(0, 40);
    const std::string last = "c" + std::to_string(stored - 1) + "=1";
    EXPECT_EQ(sent.substr(sent.size() - last.size()), last);
    // Each pair holds exactly one equals sign, so counting them counts the cookies.
    EXPECT_EQ(static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '=')),
              CookieJar::kMaxCookies);
    // A replaced cookie takes no new place.
    jar.Store(from, "c2=2", false, kNow);
    EXPECT_NE(SentTo(jar, "http://h/").find("c2=2; c3=1"), std::string::npos);
}

TEST(CookieJar, RefusesACookieLongerThanItsLimit) {
    CookieJar jar;
    const Url from = ParseUrl("http://h/");
    const std::string head = "big=";
    // The limit counts the name and the equals sign too, so the value fills only what they leave.
    const std::string atLimit = head + std::string(CookieJar::kMaxCookieBytes - head.size(), 'v');
    jar.Store(from, atLimit, false, kNow);
    EXPECT_EQ(SentTo(jar, "http://h/"), atLimit);
    jar.Store(from, atLimit + "w", false, kNow);  // one byte over: refused, the old one stays
    EXPECT_EQ(SentTo(jar, "http://h/"), atLimit);
    // The limit holds for the whole text, attributes included.
    jar.Store(from, "a=1; Path=/" + std::string(CookieJar::kMaxCookieBytes, 'p'), false, kNow);
    EXPECT_EQ(SentTo(jar, "http://h/"), atLimit);
}

TEST(CookieJar, ParsesCookieDates) {
    const struct {
        const char* text;
        std::time_t expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -1 shows that the parser really wrote the result, above all in the case
        // whose answer is 0.
        std::time_t when = -1;
        ASSERT_TRUE(ParseCookieDate(c.text, when));
        EXPECT_EQ(when, c.expected);
    }
    std::time_t when;
    EXPECT_FALSE(ParseCookieDate("tomorrow", when));
    // A date without a time of day is refused.
    EXPECT_FALSE(ParseCookieDate("06 Nov 1994", when));
}

}  // namespace
}  // namespace quillmar::http
