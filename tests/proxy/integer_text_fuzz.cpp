// libFuzzer target: the conversion of a proxy port text to a number, checked
// against the standard library's own conversion of the same digits, and every
// number it gives read back from its decimal and hexadecimal spellings.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "proxy/integer_text.h"
#include "tests/support/fuzz_check.h"

namespace {

// The same rules, told through std::from_chars.
std::optional<std::int32_t> Expected(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (value > limit) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> value = quillmar::ParseInt32(text);
    Check(value == Expected(text));
    try {
        Check(quillmar::StrToInt(text) == value.value());
    } catch (const quillmar::EConvertError&) {
        Check(!value);
    }
    if (!value) return 0;
    Check(quillmar::ParseInt32(std::to_string(*value)) == value);
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<std::uint32_t>(*value));
    Check(quillmar::ParseInt32(hex) == value);
    return 0;
}
