#ifndef QUILLMAR_TEXT_STRING_LIST_H
#define QUILLMAR_TEXT_STRING_LIST_H

#include <string>
#include <vector>

namespace quillmar {

// An ordered, index-addressed list of 8-bit texts: appends go to the end,
// duplicates are kept, nothing is sorted.
using StringList = std::vector<std::string>;

}  // namespace quillmar

#endif
