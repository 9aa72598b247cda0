// The in-memory cookie store of one client.
#include "http/cookie_jar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <limits>

#include "http/ascii.h"

namespace quillmar::http {
namespace {

// Only attribute values of version 2 cookies pass through here; a cookie's own value keeps its
// quotes and goes back with them.
std::string_view Unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// Digits and dots alone count as an IPv4 address, with no check of ranges: the answer only decides
// whether suffix matching applies.
bool IsIpAddress(const Url& url) {
    if (url.ipv6) return true;
    return std::all_of(url.host.begin(), url.host.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool DomainMatches(const Url& url, const std::string& domain) {
    if (url.host == domain) return true;
    if (IsIpAddress(url) || url.host.size() <= domain.size()) return false;
    return url.host.compare(url.host.size() - domain.size(), domain.size(), domain) == 0 &&
           url.host[url.host.size() - domain.size() - 1] == '.';
}

// Without a query, find gives npos and substr takes the whole target. The view points into url and
// must not outlive it.
std::string_view UrlPath(const Url& url) {
    return std::string_view(url.target).substr(0, url.target.find('?'));
}

// The directory of the request path, the path a cookie gets when it names none.
std::string DefaultPath(const Url& url) {
    // /a/b?x=/c gives /a, since the query is gone before the last slash is looked for; /a gives /
    // because its only slash is at 0.
    const std::string_view path = UrlPath(url);
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// A prefix counts only at a slash: /docs covers /docs/x but not /docsets. back() needs a non-empty
// cookiePath, which StoreOne ensures: DefaultPath gives at least a slash, and a Path attribute
// must begin with one.
bool PathMatches(std::string_view requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath) return true;
    if (requestPath.size() <= cookiePath.size() ||
        requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// Cookie names and values must not break the Cookie header they go back in.
bool SafeForHeader(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b != 0x7f && c != ';';
    });
}

// Splits a Set-Cookie2 value at the commas that are not inside quotes.
std::vector<std::string_view> SplitCookieList(std::string_view text) {
    // The text a="1,2",b=3 gives two parts. Empty text gives one empty part, which StoreOne drops
    // for want of an equals sign.
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ',' && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Clamps instead of overflowing: a Max-Age may have 12 digits, more than a 32-bit time_t holds.
std::time_t AddSeconds(std::time_t now, long long seconds) {
    const long long limit = std::numeric_limits<std::time_t>::max() - now;
    return seconds > limit ? std::numeric_limits<std::time_t>::max()
                           : now + static_cast<std::time_t>(seconds);
}

}  // namespace

void CookieJar::Store(const Url& url, std::string_view headerValue, bool version2,
                      std::time_t now) {
    // A plain Set-Cookie value is one cookie and must not be split, as its Expires date may hold a
    // comma, as in Wed, 09 Jun 2021.
    if (!version2) {
        StoreOne(url, headerValue, false, now);
        return;
    }
    for (std::string_view part : SplitCookieList(headerValue)) StoreOne(url, part, true, now);
}

// Reads the pair, then the attributes, and only then touches cookies_, so a refused cookie leaves
// the stored ones as they were.
void CookieJar::StoreOne(const Url& url, std::string_view text, bool version2, std::time_t now) {
    if (text.size() > kMaxCookieBytes) return;
    std::size_t semicolon = text.find(';');
    const std::string_view pair = text.substr(0, semicolon);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return;
    Cookie cookie;
    cookie.name = TrimBlanks(pair.substr(0, equals));
    cookie.value = TrimBlanks(pair.substr(equals + 1));
    if (cookie.name.empty() || !SafeForHeader(cookie.name) || !SafeForHeader(cookie.value)) return;

    bool haveMaxAge = false, expired = false;
    std::string domain;
    cookie.path = DefaultPath(url);
    while (semicolon != std::string_view::npos) {
        text.remove_prefix(semicolon + 1);
        semicolon = text.find(';');
        const std::string_view attribute = text.substr(0, semicolon);
        const std::size_t eq = attribute.find('=');
        const std::string key = LowerCase(TrimBlanks(attribute.substr(0, eq)));
        std::string_view value = eq == std::string_view::npos
                                     ? std::string_view()
                                     : TrimBlanks(attribute.substr(eq + 1));
        if (version2) value = Unquote(value);
        if (key == "max-age") {
            long long seconds = 0;
            const bool negative = !value.empty() && value[0] == '-';
            const std::string_view digits = negative ? value.substr(1) : value;
            // A malformed Max-Age is skipped, leaving an earlier expiry in force. Twelve digits at
            // most keep the sum within long long.
            if (digits.empty() || digits.size() > 12 ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            for (char c : digits) seconds = seconds * 10 + (c - '0');
            // From here on Expires is ignored, and one read earlier is overwritten, so Max-Age
            // wins in either order.
            haveMaxAge = true;
            cookie.persistent = true;
            expired = negative || seconds == 0;
            cookie.expiry = expired ? 0 : AddSeconds(now, seconds);
        } else if (key == "expires" && !haveMaxAge) {
            std::time_t when;
            if (!ParseCookieDate(value, when)) continue;
            cookie.persistent = true;
            cookie.expiry = when;
            expired = when <= now;
        } else if (key == "domain" && !value.empty()) {
            if (value[0] == '.') value.remove_prefix(1);
            domain = LowerCase(value);
        } else if (key == "path" && !value.empty() && value[0] == '/') {
            cookie.path = value;
        }
    }

    if (domain.empty()) {
        cookie.hostOnly = true;
        cookie.domain = url.host;
    } else {
        // A domain the request's host does not lie in, or a bare top-level name, is refused.
        if (!DomainMatches(url, domain)) return;
        // The host itself may be a single label, such as localhost; com sent by example.com is
        // refused.
        if (domain != url.host && domain.find('.') == std::string::npos) return;
        cookie.hostOnly = false;
        cookie.domain = domain;
    }

    // Name, domain and path identify a cookie; hostOnly does not, so a newer cookie's flag
    // replaces the old one.
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    // A cookie that arrives already expired is how a server deletes one: the stored match goes and
    // nothing is added.
    if (expired) {
        if (same != cookies_.end()) cookies_.erase(same);
        return;
    }
    if (same != cookies_.end()) {
        // The old number keeps the cookie's place among paths of equal length in HeaderFor.
        cookie.created = same->created;
        *same = std::move(cookie);
        return;
    }
    // New cookies go to the back and replacements stay in place, so the front is the one created
    // first.
    if (cookies_.size() >= kMaxCookies) cookies_.erase(cookies_.begin());
    cookie.created = counter_++;
    cookies_.push_back(std::move(cookie));
}

std::string CookieJar::HeaderFor(const Url& url, std::time_t now) const {
    const std::string_view path = UrlPath(url);
    std::vector<const Cookie*> matching;
    for (const Cookie& cookie : cookies_) {
        // Expired cookies are passed over here, not removed. A session cookie has no expiry to
        // test.
        if (cookie.persistent && cookie.expiry <= now) continue;
        const bool domainOk =
            cookie.hostOnly ? url.host == cookie.domain : DomainMatches(url, cookie.domain);
        if (domainOk && PathMatches(path, cookie.path)) matching.push_back(&cookie);
    }
    // Longer paths first, then the order of creation, as browsers send them.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* cookie : matching) {
        if (!header.empty()) header += "; ";
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

// Each token goes to the first unset field it fits, tried as time, day, month, year. In Wed,
// 09-Jun-21 10:18:14 GMT, Wed and GMT fit nothing, 09 becomes the day, and 21 the year because the
// day is taken. out is written only on success.
bool ParseCookieDate(std::string_view text, std::time_t& out) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    int hour = -1, minute = 0, second = 0, day = -1, month = -1, year = -1;
    auto isDelimiter = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return !(std::isalnum(b) || c == ':');
    };
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !isDelimiter(text[i])) ++i;
        const std::string_view token = text.substr(start, i - start);
        if (token.empty()) continue;
        int a, b, c;
        char tail;
        const std::string tokenText(token);
        // The %c catches trailing bytes: they raise the count to 4, so only an exact time gives 3.
        if (hour < 0 && std::sscanf(tokenText.c_str(), "%2d:%2d:%2d%c", &a, &b, &c, &tail) == 3) {
            hour = a, minute = b, second = c;
        } else if (day < 0 && token.size() <= 2 &&
                   std::isdigit(static_cast<unsigned char>(token[0])) &&
                   std::all_of(token.begin(), token.end(), [](char x) {
                       return std::isdigit(static_cast<unsigned char>(x));
                   })) {
            day = std::stoi(tokenText);
        } else if (month < 0 && token.size() >= 3 &&
                   std::find(std::begin(kMonths), std::end(kMonths),
                             LowerCase(token.substr(0, 3))) != std::end(kMonths)) {
            const auto* found =
                std::find(std::begin(kMonths), std::end(kMonths), LowerCase(token.substr(0, 3)));
            month = static_cast<int>(found - std::begin(kMonths)) + 1;
        } else if (year < 0 && token.size() >= 2 && token.size() <= 4 &&
                   std::all_of(token.begin(), token.end(), [](char x) {
                       return std::isdigit(static_cast<unsigned char>(x));
                   })) {
            year = std::stoi(tokenText);
        }
    }
    // 94 becomes 1994 and 21 becomes 2021; three-digit years stay as they are and fail the 1601
    // test.
    if (year >= 70 && year <= 99) year += 1900;
    if (year >= 0 && year <= 69) year += 2000;
    if (hour < 0 || day < 1 || day > 31 || month < 0 || year < 1601 || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    // Days from 1970-01-01 to the date (Howard Hinnant's days_from_civil).
    const int y = month <= 2 ? year - 1 : year;
    // Years count from March, so a leap day comes last. For 9 June 2021: era 5, yoe 21, doy 92 + 8
    // = 100, doe 7665 + 5 - 0 + 100 = 7770, days 730485 + 7770 - 719468 = 18787.
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    // The time is taken as UTC, whatever zone the text names.
    out = static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 + second);
    return true;
}

}  // namespace quillmar::http
