#include "proxy/proxy_choice.h"

#include "proxy/comma_text.h"
#include "proxy/integer_text.h"
#include "proxy/text_helpers.h"

namespace quillmar {
namespace {

char LowerAsciiLetter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The entry begins with protocol and "=", the letters A to Z in either case.
bool NamesProtocol(const std::string& entry, const std::string& protocol) {
    if (entry.size() < protocol.size() + 1 || entry[protocol.size()] != '=') return false;
    for (std::size_t i = 0; i < protocol.size(); ++i) {
        if (LowerAsciiLetter(entry[i]) != LowerAsciiLetter(protocol[i])) return false;
    }
    return true;
}

// Without the characters from 0 to 32 at both ends.
std::string Trim(const std::string& text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

void ChooseProxy(const std::string& Protocol, const std::string& ProxyText,
                 TProxySetting& Setting) {
    Setting = TProxySetting();
    const StringList entries = SplitCommaText(ReplaceString(ProxyText, " ", ","));

    std::string ProtocolProxy;
    std::string DefaultProxy;
    for (const std::string& entry : entries) {
        if (NamesProtocol(entry, Protocol)) {
            ProtocolProxy = TextAfter(entry, "=");
            break;
        }
        if (entry.find('=') == std::string::npos) DefaultProxy = entry;
    }
    // A matching entry with nothing after its "=" falls back as well.
    if (ProtocolProxy.empty()) ProtocolProxy = DefaultProxy;
    if (ProtocolProxy.empty()) return;

    Setting.Enabled = true;
    Setting.Server = Trim(TextBefore(ProtocolProxy, ":"));
    Setting.Port = StrToInt(Trim(TextAfter(ProtocolProxy, ":")));
}

}  // namespace quillmar
