#ifndef QUILLMAR_APP_RELAUNCH_LINE_H
#define QUILLMAR_APP_RELAUNCH_LINE_H

#include <string>
#include <string_view>

namespace quillmar {

// The parameters Quillmar.exe is started with after a replacement:
// "UPDATE_OK" "<arg2>" "<arg3>", one blank between them and none at the ends.
std::string RelaunchLine(std::string_view arg2, std::string_view arg3);

}  // namespace quillmar

#endif
