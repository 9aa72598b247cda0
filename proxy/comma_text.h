#ifndef QUILLMAR_PROXY_COMMA_TEXT_H
#define QUILLMAR_PROXY_COMMA_TEXT_H

#include <string_view>

#include "text/string_list.h"

namespace quillmar {

// The entries of a comma-separated text, in the order of the text. Entries
// end at "," or at any character from 1 to 32; an entry that opens with a
// double quote runs to its closing quote, a doubled quote inside standing for
// one. Two neighbouring commas, a comma at the start and a comma as the last
// character each give an empty entry; runs of characters from 1 to 32 give none.
StringList SplitCommaText(std::string_view text);

}  // namespace quillmar

#endif
