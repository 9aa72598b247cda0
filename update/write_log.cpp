/*
 * Discards every diagnostic text it is given, leaving no trace.
 */
#include "update/write_log.h"

namespace quillmar {

void WriteLog(const std::string&) {}

}  // namespace quillmar
