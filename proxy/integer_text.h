#ifndef QUILLMAR_PROXY_INTEGER_TEXT_H
#define QUILLMAR_PROXY_INTEGER_TEXT_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmar {

// A text that does not spell a whole number.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The 32-bit signed number that the whole text spells: an optional sign, then
// decimal digits within the signed 32-bit range, or "$", "x", "X", "0x" or
// "0X" and hexadecimal digits within 32 bits (80000000 and up read as
// negative). Nothing else is taken: no blanks, no empty text.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// ParseInt32, or EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(const std::string& text);

}  // namespace quillmar

#endif
