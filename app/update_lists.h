#ifndef QUILLMAR_APP_UPDATE_LISTS_H
#define QUILLMAR_APP_UPDATE_LISTS_H

#include <string>

#include "app/command_line.h"
#include "text/string_list.h"

namespace quillmar {

// The run's input: entry i of each list comes from the i-th triplet of
// arguments (primary URL, fallback URL, file name) that starts at argument 3.
struct UpdateLists {
    StringList& fileList;  // AppDir + file name
    StringList& urlList;   // primary URLs
    StringList& urlList2;  // fallback URLs
};

// The triplet being read; after the loop, the last one read.
struct TripletArgs {
    std::string& argUrl;
    std::string& argUrl2;
    std::string& argFile;
};

// Fewer than this many arguments end the run after the trace.
constexpr int kMinimumArgumentCount = 5;

// Appends one entry per triplet: a group is read while its first argument is
// below ParamCount(), so a missing file name reads as empty text and a single
// argument left over is ignored. The first group is always read.
void ReadTriplets(const CommandLine& args, const std::string& appDir, UpdateLists lists,
                  TripletArgs current);

// A file name from the command line may only name a place inside the
// updater's folder: no drive, no root, no UNC prefix, no ".." step and no ":"
// anywhere (which also rules out alternate data streams), and no step that
// names a device (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, with any
// extension). Sub-folders written with "\" or "/" are fine, and so is the
// empty name of a short last triplet.
bool IsFileNameInsideFolder(const std::string& fileName, LeadByteTest isLeadByte);

// True when one entry's file name is, as the system compares names, the side
// file of another entry ("x" and "X.TMP. " in one list): the two downloads and
// the replacement would then destroy each other's files.
bool NamesAnotherEntrysSideFile(const StringList& fileNames, LeadByteTest isLeadByte,
                                UpperCase upperCase);

}  // namespace quillmar

#endif
