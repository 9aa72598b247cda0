#include "app/update_lists.h"

namespace quillmar {

void ReadTriplets(const CommandLine& args, const std::string& appDir, UpdateLists lists,
                  TripletArgs current) {
    const int n = args.ParamCount();
    int k = 3;
    do {
        current.argUrl = args.ParamStr(k);
        lists.urlList.push_back(current.argUrl);
        current.argUrl2 = args.ParamStr(k + 1);
        lists.urlList2.push_back(current.argUrl2);
        current.argFile = args.ParamStr(k + 2);
        lists.fileList.push_back(appDir + current.argFile);
        k += 3;
    } while (k < n);
}

namespace {

bool IsPathDelimiter(char c) { return c == '\\' || c == '/'; }

// A step made only of dots and trailing blanks, at least two dots: Windows
// drops trailing dots and blanks from a step, so "... " walks up like "..".
bool IsParentStep(const std::string& step) {
    std::size_t dots = 0;
    for (char c : step) {
        if (c == '.')
            ++dots;
        else if (c != ' ')
            return false;
    }
    return dots >= 2;
}

}  // namespace

bool IsFileNameInsideFolder(const std::string& fileName, LeadByteTest isLeadByte) {
    if (!fileName.empty() && IsPathDelimiter(fileName[0])) return false;  // rooted or UNC
    std::string step;
    for (std::size_t pos = 0; pos <= fileName.size();) {
        if (pos == fileName.size() || IsPathDelimiter(fileName[pos])) {
            if (IsParentStep(step)) return false;
            step.clear();
            ++pos;
            continue;
        }
        std::size_t n = CharLengthAt(fileName, pos, isLeadByte);
        if (n == 1 && fileName[pos] == ':') return false;  // drive or stream
        step.append(fileName, pos, n);
        pos += n;
    }
    return true;
}

}  // namespace quillmar
