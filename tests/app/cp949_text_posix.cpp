/*
 * Converts UTF-8 to code page 949 through iconv.
 */
#include <iconv.h>

#include <memory>

#include "tests/app/cp949_text.h"

namespace quillmar {

namespace {
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
}  // namespace

std::string Cp949FromUtf8(std::string_view utf8) {
    iconv_t cd = iconv_open("CP949", "UTF-8");
    // iconv_open reports failure as -1, not null, so this check must come before the owner takes
    // the descriptor.
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::unique_ptr<void, IconvCloser> owner(cd);

    std::string in(utf8);
    std::string out(in.size() * 2 + 1, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
    // outLeft counts the unused bytes, so the difference is the length written.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace quillmar
