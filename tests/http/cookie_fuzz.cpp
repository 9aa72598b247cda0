// libFuzzer target: the cookie jar fed Set-Cookie and Set-Cookie2 values. The
// input is lines; each line's first byte says what it is: bit 0 a Set-Cookie2
// value, bit 1 the URL of the next replies instead of a value, and the rest of
// the byte how far the clock moves. After each line the Cookie header for the
// current URL must be safe to send, and nothing may go to a host never seen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "http/cookie_jar.h"
#include "http/http_error.h"
#include "http/url.h"
#include "tests/support/fuzz_check.h"

namespace {

using quillmar::http::CookieJar;
using quillmar::http::HttpError;
using quillmar::http::ParseUrl;
using quillmar::http::Url;

// "a=1; b=2": every byte printable, every pair a non-empty name, "=" and a value.
void CheckHeader(const std::string& header) {
    if (header.empty()) return;
    std::size_t pairs = 0;
    for (std::size_t start = 0; start <= header.size(); ++pairs) {
        const std::size_t end = std::min(header.find("; ", start), header.size());
        const std::string_view pair = std::string_view(header).substr(start, end - start);
        const std::size_t equals = pair.find('=');
        Check(equals != std::string_view::npos && equals > 0);
        for (char c : pair) {
            const auto b = static_cast<unsigned char>(c);
            Check(b >= 0x20 && b != 0x7f && c != ';');
        }
        start = end + 2;
    }
    Check(pairs <= CookieJar::kMaxCookies);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CookieJar jar;
    Url url = ParseUrl("http://www.example.com/dir/file.bin");
    // An address no line can name without the jar having seen it.
    const Url stranger = ParseUrl("http://[::2]/");
    bool strangerSeen = false;
    std::time_t now = 1700000000;
    for (std::size_t start = 0; start < input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const auto kind = static_cast<unsigned char>(input[start]);
        const std::string_view text = input.substr(start + 1, end - start - 1);
        start = end + 1;
        now += (kind >> 2) * 3600;
        if (kind & 2) {
            try {
                url = ParseUrl(std::string(text));
                strangerSeen = strangerSeen || (url.ipv6 && url.host == stranger.host);
            } catch (const HttpError&) {
            }
            continue;
        }
        jar.Store(url, text, kind & 1, now);
        std::time_t when;
        quillmar::http::ParseCookieDate(text, when);
        CheckHeader(jar.HeaderFor(url, now));
        if (!strangerSeen) Check(jar.HeaderFor(stranger, now).empty());
    }
    return 0;
}
