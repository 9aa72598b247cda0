#ifndef QUILLMAR_UPDATE_WRITE_LOG_H
#define QUILLMAR_UPDATE_WRITE_LOG_H

#include <string>

namespace quillmar {

// The diagnostic call of the download and its worker. There is no log
// destination: the text is dropped.
void WriteLog(const std::string& text);

}  // namespace quillmar

#endif
