#ifndef QUILLMAR_APP_COMMAND_LINE_H
#define QUILLMAR_APP_COMMAND_LINE_H

#include <string>
#include <string_view>
#include <vector>

#include "text/ansi_text.h"

namespace quillmar {

// The updater's arguments, read from the raw process command line.
//
// Splitting: any character with a code from 1 to 32 separates; a double quote
// opens a stretch that runs to the next quote (or the end) in which separators
// are ordinary; quoted and unquoted stretches that touch make one argument;
// there is no escape, so a backslash is ordinary and no argument holds a quote;
// pairs of quotes where an argument would begin are skipped. The line is walked
// by characters of its ANSI code page, so a second byte is never a separator
// or a quote.
class CommandLine {
  public:
    // modulePath is argument 0, whatever the line's first word says.
    CommandLine(std::string_view line, std::string modulePath, LeadByteTest isLeadByte);

    // Number of arguments after the program name.
    int ParamCount() const;
    // Argument n: 0 is the module path, 1..ParamCount() the arguments,
    // anything else is empty.
    std::string ParamStr(int n) const;

  private:
    std::string modulePath_;
    std::vector<std::string> args_;  // arguments 1..N
};

// The folder part of a path: everything up to and including its last "\" or
// ":" (the second byte of a double-byte character does not count); empty when
// it has neither.
std::string ExtractFilePath(std::string_view path, LeadByteTest isLeadByte);

}  // namespace quillmar

#endif
