#ifndef QUILLMAR_APP_REPLACEMENT_H
#define QUILLMAR_APP_REPLACEMENT_H

#include <string>

#include "text/string_list.h"

namespace quillmar {

// The side-file path of the entry being moved into place.
extern std::string TmpFilePath;

// The closing step after RunUpdate: on true the 500 ms pause, the deletion pass,
// the move pass and the relaunch; on false the side-file deletions and the first
// message. Returns to the caller in every case.
void HandleUpdateResult(bool updateOk, const StringList& fileList, const std::string& appDir,
                        const std::string& arg2, const std::string& arg3);

// A run refused before anything was downloaded (a file name outside the folder,
// another run at work in the folder): the first failure message only; no file
// is deleted or touched anywhere.
void ReportRefusedRun();

}  // namespace quillmar

#endif
