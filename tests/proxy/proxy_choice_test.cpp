/*
 * Checks how ChooseProxy picks one entry from a proxy list for a protocol and splits it into
 * server and port. Each row gives the list, the setting expected afterwards and, where the port
 * text is no number, the message of the EConvertError. The setting is checked after an error too,
 * because the chosen server must already be in it by then.
 */
#include "proxy/proxy_choice.h"

#include <gtest/gtest.h>

#include <optional>

#include "proxy/integer_text.h"

namespace quillmar {
namespace {

struct ChoiceCase {
    std::string proxyText;
    TProxySetting expected;
    // Set when the port part is no whole number: the conversion error's
    // message. Setting then holds `expected`, whose Port is 0.
    std::optional<std::string> error = std::nullopt;
    // Last and with a default, so that most rows can leave it out; rows that name a protocol pass
    // {} for no error.
    std::string protocol = "http";
};

// The default setting stands for no proxy chosen.
const TProxySetting kNone{};

TProxySetting Proxy(std::string server, std::int32_t port) {
    return {true, std::move(server), port};
}

// An entry for the protocol wins over plain ones wherever it stands; without one the last plain
// entry counts, so "a:81 b:82" gives b. Blanks separate entries, hence "proxy:8080 " ends in an
// empty entry and gives none, and "proxy : 8080" leaves "8080" as the last, which serves as both
// server and port. A semicolon does not separate: in "http=h1:80;https=h2:443" all that follows
// the first colon is the port text. Ports are not held to a range, so -1 and 70000 pass.
const ChoiceCase kCases[] = {
    {"", kNone},
    {"proxy:8080", Proxy("proxy", 8080)},
    {"proxy:8080", Proxy("proxy", 8080), {}, "https"},
    {"proxy:8080", Proxy("proxy", 8080), {}, "ftp"},
    {"http=h1:81 https=h2:82", Proxy("h1", 81)},
    {"http=h1:81 https=h2:82", Proxy("h2", 82), {}, "https"},
    {"HTTP=Proxy1:80", Proxy("Proxy1", 80)},
    {"http=Proxy1:80", Proxy("Proxy1", 80), {}, "HTTP"},
    {"a:81 b:82", Proxy("b", 82)},
    {"a:81,b:82", Proxy("b", 82)},
    {"a:81 http=h:80 b:82", Proxy("h", 80)},
    {"ftp=f:21", kNone},
    {"a:81 http=", Proxy("a", 81)},
    {"http= b:82", kNone},  // the scan ends at an empty match: no candidate before it
    {"proxy : 8080", Proxy("8080", 8080)},
    {"proxy:8080 ", kNone},
    {" proxy:8080", Proxy("proxy", 8080)},
    {"proxy:8080\t", Proxy("proxy", 8080)},
    {"a:81\tb:82", Proxy("b", 82)},
    {":8080", Proxy("", 8080)},
    {"proxy", Proxy("proxy", 0), "'proxy' is not a valid integer value"},
    {"proxy:", Proxy("proxy", 0), "'' is not a valid integer value"},
    {"http=http://proxy:8080", Proxy("http", 0), "'//proxy:8080' is not a valid integer value"},
    {"http=h1:80;https=h2:443", Proxy("h1", 0), "'80;https=h2:443' is not a valid integer value"},
    {"https=h2:443;http=h1:80", kNone},
    {"proxy:0x1F90", Proxy("proxy", 8080)},
    {"proxy:$1F90", Proxy("proxy", 8080)},
    {"proxy:+80", Proxy("proxy", 80)},
    {"proxy:080", Proxy("proxy", 80)},
    {"proxy:80.0", Proxy("proxy", 0), "'80.0' is not a valid integer value"},
    {"proxy:-1", Proxy("proxy", -1)},
    {"proxy:0", Proxy("proxy", 0)},
    {"proxy:70000", Proxy("proxy", 70000)},
    {"proxy:$FFFFFFFF", Proxy("proxy", -1)},
    {"proxy:2147483648", Proxy("proxy", 0), "'2147483648' is not a valid integer value"},
    {"\"proxy:8080\"", Proxy("proxy", 8080)},
    {"\"http=h:80\"", Proxy("h", 80)},
    {"\"a b:81\"", Proxy("a,b", 81)},       // the blank became a comma before the split
    {"\"proxy:80", Proxy("proxy", 8)},      // unclosed: the rest less its last character
    {"proxy:\t8080", Proxy("8080", 8080)},  // the tab splits: the last entry counts
    {"proxy\x01:8080", Proxy("", 8080)},
};

TEST(ChooseProxy, PicksTheEntryForTheProtocolAndSplitsItIntoHostAndPort) {
    for (const ChoiceCase& c : kCases) {
        SCOPED_TRACE("'" + c.proxyText + "' for " + c.protocol);
        // Filled with values no row expects, so that a field ChooseProxy fails to overwrite shows
        // up, above all in the rows that choose no proxy.
        TProxySetting setting{true, "left over", 1};
        std::optional<std::string> error = std::nullopt;
        try {
            ChooseProxy(c.protocol, c.proxyText, setting);
        } catch (const EConvertError& e) {
            error = e.what();
        }
        // Comparing the optionals catches a missing error, an unexpected one and a wrong message
        // alike.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(setting.Enabled, c.expected.Enabled);
        EXPECT_EQ(setting.Server, c.expected.Server);
        EXPECT_EQ(setting.Port, c.expected.Port);
    }
}

}  // namespace
}  // namespace quillmar
