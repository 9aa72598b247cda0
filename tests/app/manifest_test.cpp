// The manifest embedded in QuillmarUpdate.exe, read back from the built file:
// the updater asks for no elevation and gets the version 6 common controls
// (and with them the system's visual styles).
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/module_folder.h"

namespace quillmar {
namespace {

using Attributes = std::map<std::string, std::string>;

std::string UpdaterPath() { return testing::ModuleFolder() + "QuillmarUpdate.exe"; }

// Resource 1 of type RT_MANIFEST, or empty text when there is none.
std::string EmbeddedManifest(const std::string& exe) {
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return {};
    std::string text;
    if (HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        if (HGLOBAL data = LoadResource(module, info)) {
            text.assign(static_cast<const char*>(LockResource(data)), SizeofResource(module, info));
        }
    }
    FreeLibrary(module);
    return text;
}

// The attributes of every element with the given name, in document order.
std::vector<Attributes> Elements(const std::string& xml, const std::string& name) {
    std::vector<Attributes> found;
    const std::regex element("<" + name + "\\b([^>]*)>");
    const std::regex attribute("([A-Za-z_:][-A-Za-z0-9_:.]*)\\s*=\\s*\"([^\"]*)\"");
    for (std::sregex_iterator e(xml.begin(), xml.end(), element), end; e != end; ++e) {
        Attributes attributes;
        const std::string body = (*e)[1].str();
        for (std::sregex_iterator a(body.begin(), body.end(), attribute); a != end; ++a) {
            attributes[(*a)[1].str()] = (*a)[2].str();
        }
        found.push_back(attributes);
    }
    return found;
}

std::string Value(const Attributes& attributes, const std::string& name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
}

// The text between the first <name ...> and its </name>.
std::string Section(const std::string& xml, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(xml, m, std::regex("<" + name + "\\b[^>]*>([\\s\\S]*?)</" + name + ">")))
        return {};
    return m[1].str();
}

TEST(ManifestTest, RunsAsInvokerWithCommonControls6) {
    const std::string manifest = EmbeddedManifest(UpdaterPath());
    ASSERT_FALSE(manifest.empty()) << "no manifest in " << UpdaterPath();

    const std::vector<Attributes> levels = Elements(manifest, "requestedExecutionLevel");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(Value(levels[0], "level"), "asInvoker");

    const std::vector<Attributes> dependencies =
        Elements(Section(manifest, "dependency"), "assemblyIdentity");
    ASSERT_EQ(dependencies.size(), 1u);
    const Attributes& controls = dependencies[0];
    EXPECT_EQ(Value(controls, "name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(Value(controls, "version"), "6.0.0.0");
    EXPECT_EQ(Value(controls, "type"), "win32");
    // Without Microsoft's key the system does not bind the side-by-side assembly.
    EXPECT_EQ(Value(controls, "publicKeyToken"), "6595b64144ccf1df");
}

}  // namespace
}  // namespace quillmar
