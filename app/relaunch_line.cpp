#include "app/relaunch_line.h"

namespace quillmar {

// The arguments go in as they are: the command-line splitting has already
// dropped every double quote, so there is nothing that would need escaping.
std::string RelaunchLine(std::string_view arg2, std::string_view arg3) {
    std::string line = "\"UPDATE_OK\" \"";
    line += arg2;
    line += "\" \"";
    line += arg3;
    line += "\"";
    return line;
}

}  // namespace quillmar
