#ifndef QUILLMAR_TESTS_APP_CP949_TEXT_H
#define QUILLMAR_TESTS_APP_CP949_TEXT_H

#include <string>
#include <string_view>

namespace quillmar {

// The code page 949 bytes of a UTF-8 text, by the system's own converter
// (iconv natively, WideCharToMultiByte on Windows); empty when it cannot convert.
std::string Cp949FromUtf8(std::string_view utf8);

}  // namespace quillmar

#endif
