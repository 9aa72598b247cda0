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

bool IsTrailingDotOrBlank(char c) { return c == '.' || c == ' '; }

// The system opens a device for such a step wherever the folder is: its part
// before the first dot, trailing blanks dropped, is a device name.
bool IsDeviceStep(const std::string& step) {
    std::string base = step.substr(0, step.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = AsciiUpperCase(base);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '0' && base[3] <= '9';
}

// A name as the system finds it: steps split at "\" and "/", trailing dots and
// blanks of each step dropped, empty and "." steps dropped, in upper case.
std::string FileNameKey(const std::string& fileName, LeadByteTest isLeadByte, UpperCase upperCase) {
    std::string key, step;
    auto endStep = [&] {
        while (!step.empty() && IsTrailingDotOrBlank(step.back())) step.pop_back();
        if (!step.empty()) key += upperCase(step) + "\\";
        step.clear();
    };
    for (std::size_t pos = 0; pos < fileName.size();) {
        if (IsPathDelimiter(fileName[pos])) {
            endStep();
            ++pos;
            continue;
        }
        const std::size_t n = CharLengthAt(fileName, pos, isLeadByte);
        step.append(fileName, pos, n);
        pos += n;
    }
    endStep();
    return key;
}

}  // namespace

bool IsFileNameInsideFolder(const std::string& fileName, LeadByteTest isLeadByte) {
    if (!fileName.empty() && IsPathDelimiter(fileName[0])) return false;  // rooted or UNC
    std::string step;
    for (std::size_t pos = 0; pos <= fileName.size();) {
        if (pos == fileName.size() || IsPathDelimiter(fileName[pos])) {
            if (IsParentStep(step) || IsDeviceStep(step)) return false;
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

bool NamesAnotherEntrysSideFile(const StringList& fileNames, LeadByteTest isLeadByte,
                                UpperCase upperCase) {
    std::vector<std::string> keys;
    for (const std::string& name : fileNames)
        keys.push_back(FileNameKey(name, isLeadByte, upperCase));
    for (std::size_t i = 0; i < fileNames.size(); ++i) {
        const std::string sideFile = FileNameKey(fileNames[i] + ".tmp", isLeadByte, upperCase);
        for (std::size_t j = 0; j < keys.size(); ++j) {
            if (j != i && keys[j] == sideFile) return true;
        }
    }
    return false;
}

}  // namespace quillmar
