#ifndef QUILLMAR_WIN32_MODULE_PATH_H
#define QUILLMAR_WIN32_MODULE_PATH_H

#include <string>

namespace quillmar {

// Full path of the running executable, in the ANSI code page.
std::string ModuleFileName();

}  // namespace quillmar

#endif
