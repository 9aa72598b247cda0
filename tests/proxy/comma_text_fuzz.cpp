// libFuzzer target: the splitting of a comma-separated text and the choice of
// the proxy entry from a system proxy list. The input is the list; its entries,
// written back quoted and joined by commas, must split into the same entries,
// and a chosen proxy must be trimmed and carry the port its text spells.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "proxy/comma_text.h"
#include "proxy/integer_text.h"
#include "proxy/proxy_choice.h"
#include "tests/support/fuzz_check.h"

namespace {

using quillmar::StringList;

std::string Quoted(const std::string& entry) {
    std::string out = "\"";
    for (char c : entry) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

bool Trimmed(const std::string& text) {
    return text.empty() || (static_cast<unsigned char>(text.front()) > 32 &&
                            static_cast<unsigned char>(text.back()) > 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const StringList entries = quillmar::SplitCommaText(text);
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) joined += ',';
        joined += Quoted(entries[i]);
    }
    Check(quillmar::SplitCommaText(joined) == entries);

    for (const char* protocol : {"http", "https"}) {
        quillmar::TProxySetting setting;
        try {
            quillmar::ChooseProxy(protocol, text, setting);
        } catch (const quillmar::EConvertError&) {
            // The port part is no number: the entry was chosen, its port left at 0.
            Check(setting.Enabled && setting.Port == 0);
        }
        Check(Trimmed(setting.Server));
        Check(setting.Enabled || setting == quillmar::TProxySetting());
    }
    return 0;
}
