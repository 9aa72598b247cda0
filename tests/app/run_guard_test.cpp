#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/run_guard_win.h"
#include "tests/support/temp_folder.h"

namespace quillmar {
namespace {

// A folder with a long name inside a fresh temporary folder, so that it has a
// short name of its own too.
class RunGuardTest : public ::testing::Test {
  protected:
    RunGuardTest() : folder(temp.Path() + "Quillmar Install Folder\\") {
        CreateDirectoryA(folder.c_str(), nullptr);
        CreateDirectoryA((folder + "sub").c_str(), nullptr);
    }
    ~RunGuardTest() override {
        RemoveDirectoryA((folder + "sub").c_str());
        RemoveDirectoryA(folder.c_str());
    }

    static std::string Upper(std::string text) {
        for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return text;
    }

    testing::TempFolder temp;
    std::string folder;
};

TEST_F(RunGuardTest, EverySpellingOfAFolderGivesOneName) {
    std::string forward = folder;
    for (char& c : forward) {
        if (c == '\\') c = '/';
    }
    char shortName[MAX_PATH] = {};
    GetShortPathNameA(folder.c_str(), shortName, MAX_PATH);
    const struct {
        const char* name;
        std::string spelling;
    } same[] = {
        {"upper case", Upper(folder)},
        {"forward slashes", forward},
        {"without its last delimiter", folder.substr(0, folder.size() - 1)},
        {". and .. steps", folder + "sub\\..\\.\\"},
        {"short name", shortName},
    };
    const std::wstring name = RunGuardName(folder);
    EXPECT_EQ(name.rfind(L"Global\\QuillmarUpdate.", 0), 0u);
    for (const auto& c : same) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.spelling);
        EXPECT_EQ(RunGuardName(c.spelling), name);
    }
    EXPECT_NE(RunGuardName(folder + "sub\\"), name);
    EXPECT_NE(RunGuardName(temp.Path()), name);
}

// The holder owns the mutex on its thread (a mutex lets its owner in again),
// so every other try comes from a thread of its own, as another run would.
bool HeldElsewhere(const std::string& folder) {
    bool held = false;
    std::thread([&] { held = RunGuard(folder).Held(); }).join();
    return held;
}

TEST_F(RunGuardTest, OneHolderAtATimeAndFreeAgainOnceItEnds) {
    {
        const RunGuard first(folder);
        EXPECT_TRUE(first.Held());
        EXPECT_FALSE(HeldElsewhere(Upper(folder)));
        EXPECT_TRUE(HeldElsewhere(folder + "sub\\"));
    }
    EXPECT_TRUE(HeldElsewhere(folder));
}

}  // namespace
}  // namespace quillmar
