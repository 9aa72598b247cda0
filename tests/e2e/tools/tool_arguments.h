#ifndef QUILLMAR_TESTS_E2E_TOOLS_TOOL_ARGUMENTS_H
#define QUILLMAR_TESTS_E2E_TOOLS_TOOL_ARGUMENTS_H

// "--name value" and "--flag" options of the test tools. The tools are
// started from the shell with ASCII options only, so argv is exact enough.
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace quillmar::testing {

class ToolArguments {
  public:
    // Flags take no value; every other option takes exactly one.
    ToolArguments(int argc, char** argv, std::set<std::string> flags) {
        for (int i = 1; i < argc; ++i) {
            const std::string name = argv[i];
            if (name.rfind("--", 0) != 0) {
                ok_ = false;
            } else if (flags.count(name) != 0) {
                values_[name] = "";
            } else if (i + 1 < argc) {
                values_[name] = argv[++i];
            } else {
                ok_ = false;
            }
        }
    }

    bool ok() const { return ok_; }
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::optional<std::string> get(const std::string& name) const {
        auto it = values_.find(name);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // A whole number of milliseconds; nothing when missing or not a number.
    std::optional<unsigned long> milliseconds(const std::string& name) const {
        auto value = get(name);
        if (!value || value->empty()) return std::nullopt;
        char* end = nullptr;
        const unsigned long ms = std::strtoul(value->c_str(), &end, 10);
        if (*end != '\0') return std::nullopt;
        return ms;
    }

  private:
    std::map<std::string, std::string> values_;
    bool ok_ = true;
};

}  // namespace quillmar::testing

#endif
