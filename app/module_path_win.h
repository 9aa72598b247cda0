#ifndef QUILLMAR_APP_MODULE_PATH_WIN_H
#define QUILLMAR_APP_MODULE_PATH_WIN_H

#include <string>

namespace quillmar {

// Full path of the running executable, in the ANSI code page.
std::string ModuleFileName();

}  // namespace quillmar

#endif
