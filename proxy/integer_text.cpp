#include "proxy/integer_text.h"

namespace quillmar {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the hexadecimal prefix at the start of digits, 0 for none.
std::size_t HexPrefixLength(std::string_view digits) {
    if (!digits.empty() && (digits[0] == '$' || digits[0] == 'x' || digits[0] == 'X')) return 1;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 2;
    return 0;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t prefix = HexPrefixLength(text);
    const bool hex = prefix > 0;
    text.remove_prefix(prefix);
    if (text.empty()) return std::nullopt;

    // Decimal magnitudes go up to 2^31 (for the negative end), hexadecimal
    // ones up to 2^32 - 1; both fit in 64 bits at every step.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    const unsigned base = hex ? 16 : 10;
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        if (value > limit) return std::nullopt;
    }
    // Two's complement in 32 bits: hexadecimal 80000000 and up are negative,
    // and a minus sign negates what the digits gave.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::int32_t StrToInt(const std::string& text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value) throw EConvertError("'" + text + "' is not a valid integer value");
    return *value;
}

}  // namespace quillmar
