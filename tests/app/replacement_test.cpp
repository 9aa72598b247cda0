// The closing step run for real in a scratch folder: files deleted, moved and
// kept, the message box the user would see (read and closed by a watcher
// thread), and the start of a stand-in Quillmar.exe that records its command
// line and working folder.
#include "app/replacement.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/failure_messages.h"
#include "app/relaunch_line.h"
#include "tests/support/framed_file.h"
#include "tests/support/message_boxes.h"
#include "tests/support/module_folder.h"
#include "tests/support/started_processes.h"
#include "win32/unique_handle.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // name below the folder -> content

constexpr char kStandInRecord[] = "quillmar-started.bin";

std::wstring WindowTextW(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// What the user reads: the bytes as the 8-bit interface shows them in this
// process's code page.
std::wstring AsShown(const char* bytes) {
    std::wstring text(std::strlen(bytes) + 1, L'\0');
    text.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes, -1, text.data(),
                                                             static_cast<int>(text.size()))) -
                1);
    return text;
}

struct ShownBox {
    std::wstring caption;
    std::wstring text;
};

// Watches this process for message boxes while it lives: records each one and
// presses its OK button, so that no box is ever left waiting.
class MessageBoxWatcher {
  public:
    MessageBoxWatcher() : thread_([this] { Watch(); }) {}
    ~MessageBoxWatcher() {
        stop_ = true;
        thread_.join();
    }
    std::vector<ShownBox> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

  private:
    void Watch() {
        while (!stop_) {
            HWND box = testing::FindMessageBox(GetCurrentProcessId());
            if (box == nullptr) {
                Sleep(10);
                continue;
            }
            ShownBox shown{WindowTextW(box),
                           WindowTextW(GetDlgItem(box, testing::kMessageBoxTextId))};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(shown);
            }
            testing::PressOk(box);
            for (int i = 0; i < 300 && IsWindow(box); ++i) Sleep(10);
        }
    }

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<ShownBox> seen_;
    std::thread thread_;
};

// One scenario: the folder before the call, the call, and what must follow.
struct Scenario {
    const char* name;  // also the test's name
    bool updateOk = false;
    std::vector<std::string>
        entries{};  // file names, appended to the folder as the lists hold them
    Files before{};
    std::vector<std::string> folders{};  // made before the call
    std::set<std::string> readOnly{};    // of `before`
    std::set<std::string> heldOpen{};    // of `before`, open with share mode 0 during the call
    Files after{};                       // every file afterwards, the stand-in's own excluded
    const char* message = nullptr;       // the box's text; none when null
    bool relaunched = false;
    bool standIn = true;  // a Quillmar.exe in the folder
};

// Names the scenario in gtest's messages instead of dumping its bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

const Scenario kScenarios[] = {
    {.name = "every old file replaced in list order",
     .updateOk = true,
     .entries = {"a.dll", "b.dat"},
     .before =
         {{"a.dll", "old a"}, {"a.dll.tmp", "new a"}, {"b.dat", "old b"}, {"b.dat.tmp", "new b"}},
     .after = {{"a.dll", "new a"}, {"b.dat", "new b"}},
     .relaunched = true},
    {.name = "new file, sub-folder file, folder entry and empty name",
     .updateOk = true,
     .entries = {"new.txt", "sub\\c.dll", "dir", ""},
     .before = {{"new.txt.tmp", "new"},
                {"sub\\c.dll", "old c"},
                {"sub\\c.dll.tmp", "new c"},
                {"dir.tmp", "d"},
                {".tmp", "e"}},
     .folders = {"dir"},
     // A folder is no file: nothing is deleted for it, and its move fails unreported.
     .after = {{"new.txt", "new"}, {"sub\\c.dll", "new c"}, {"dir.tmp", "d"}, {".tmp", "e"}},
     .relaunched = true},
    {.name = "read-only second old file stops everything",
     .updateOk = true,
     .entries = {"a", "b", "c"},
     .before = {{"a", "old a"},
                {"a.tmp", "new a"},
                {"b", "old b"},
                {"b.tmp", "new b"},
                {"c", "old c"},
                {"c.tmp", "new c"}},
     .readOnly = {"b"},
     .after = {{"a.tmp", "new a"},
               {"b", "old b"},
               {"b.tmp", "new b"},
               {"c", "old c"},
               {"c.tmp", "new c"}},
     .message = kDeleteFailedMessage},
    {.name = "held-open second old file stops everything",
     .updateOk = true,
     .entries = {"a", "b", "c"},
     .before = {{"a", "old a"},
                {"a.tmp", "new a"},
                {"b", "old b"},
                {"b.tmp", "new b"},
                {"c", "old c"},
                {"c.tmp", "new c"}},
     .heldOpen = {"b"},
     .after = {{"a.tmp", "new a"},
               {"b", "old b"},
               {"b.tmp", "new b"},
               {"c", "old c"},
               {"c.tmp", "new c"}},
     .message = kDeleteFailedMessage},
    {.name = "side file that cannot be moved is passed over",
     .updateOk = true,
     .entries = {"a", "b"},
     .before = {{"a", "old a"}, {"a.tmp", "new a"}, {"b", "old b"}, {"b.tmp", "new b"}},
     .heldOpen = {"a.tmp"},
     .after = {{"a.tmp", "new a"}, {"b", "new b"}},
     .relaunched = true},
    {.name = "same file name twice: deleted once, moved once",
     .updateOk = true,
     .entries = {"a", "a"},
     .before = {{"a", "old a"}, {"a.tmp", "new a"}},
     .after = {{"a", "new a"}},
     .relaunched = true},
    {.name = "missing Quillmar.exe goes unreported",
     .updateOk = true,
     .entries = {"a"},
     .before = {{"a", "old a"}, {"a.tmp", "new a"}},
     .after = {{"a", "new a"}},
     .standIn = false},
    {.name = "failed run deletes every side file and nothing else",
     .updateOk = false,
     .entries = {"a", "b", "c"},
     .before = {{"a", "old a"}, {"a.tmp", "part a"}, {"b.tmp", "part b"}, {"c", "old c"}},
     .after = {{"a", "old a"}, {"c", "old c"}},
     .message = kRunFailedMessage},
    {.name = "failed run passes over a side file it cannot delete",
     .updateOk = false,
     .entries = {"a", "b"},
     .before = {{"a.tmp", "part a"}, {"b.tmp", "part b"}},
     .readOnly = {"a.tmp"},
     .after = {{"a.tmp", "part a"}},
     .message = kRunFailedMessage},
};

class ReplacementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A folder of its own per test, so that whatever one test leaves running cannot disturb the
        // next.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("quillmar-replacement-") +
                           std::to_string(GetCurrentProcessId()) + "-" + info->test_suite_name() +
                           "." + info->name();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
        }
        folder_ = fs::path(::testing::TempDir()) / name;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        fs::create_directories(folder_);
        appDir_ = folder_.string() + "\\";
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& item : fs::recursive_directory_iterator(folder_, ignored)) {
            SetFileAttributesA(item.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(folder_, ignored);
    }

    void Write(const std::string& name, const std::string& content) {
        const fs::path path = folder_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // Every file below the folder with its content, the stand-in's own left out.
    Files Listing() const {
        Files files;
        for (const auto& item : fs::recursive_directory_iterator(folder_)) {
            if (!item.is_regular_file()) continue;
            const std::string name = fs::relative(item.path(), folder_).string();
            if (name == "Quillmar.exe" || name == kStandInRecord) continue;
            std::ifstream in(item.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            files[name] = content.str();
        }
        return files;
    }

    void PutStandIn() {
        ASSERT_TRUE(CopyFileA((testing::ModuleFolder() + "Quillmar.exe").c_str(),
                              (appDir_ + "Quillmar.exe").c_str(), TRUE))
            << "the stand-in Quillmar.exe is built beside the tests";
    }

    // The stand-in's records (command line, working folder per start), waited
    // for up to a bound until a whole start is in.
    std::vector<std::string> WaitForStandIn(std::chrono::milliseconds bound) const {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            auto records = testing::ReadRecords(appDir_ + kStandInRecord);
            if (records && records->size() >= 2) return *records;
            if (std::chrono::steady_clock::now() >= deadline) return {};
            Sleep(20);
        }
    }

    fs::path folder_;
    std::string appDir_;
};

class ReplacementScenarioTest : public ReplacementTest,
                                public ::testing::WithParamInterface<Scenario> {};

TEST_P(ReplacementScenarioTest, EndsWithItsFilesMessageAndRelaunch) {
    const Scenario& s = GetParam();
    const std::string arg2 = "two words";
    const std::string arg3 = "http://127.0.0.1:1/a b.zip";
    for (const auto& [name, content] : s.before) Write(name, content);
    for (const std::string& name : s.folders) fs::create_directories(folder_ / name);
    for (const std::string& name : s.readOnly)
        SetFileAttributesA((appDir_ + name).c_str(), FILE_ATTRIBUTE_READONLY);
    if (s.standIn) PutStandIn();

    StringList fileList;
    for (const std::string& name : s.entries) fileList.push_back(appDir_ + name);
    std::vector<ShownBox> boxes;
    std::vector<std::string> started;  // processes the step started, told for certain
    std::chrono::milliseconds took{};
    {
        std::vector<UniqueHandle> held;
        for (const std::string& name : s.heldOpen) {
            held.emplace_back(CreateFileA((appDir_ + name).c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held.back()) << name;
        }
        MessageBoxWatcher watcher;
        testing::StartedProcesses starts;
        const auto start = std::chrono::steady_clock::now();
        HandleUpdateResult(s.updateOk, fileList, appDir_, arg2, arg3);
        started = starts.Take();
        took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        boxes = watcher.Seen();
    }

    EXPECT_EQ(Listing(), s.after);
    if (s.message == nullptr) {
        EXPECT_TRUE(boxes.empty()) << "no message box";
    } else {
        ASSERT_EQ(boxes.size(), 1u) << "one message box";
        EXPECT_EQ(boxes[0].caption, AsShown(kFailureCaption));
        EXPECT_EQ(boxes[0].text, AsShown(s.message));
    }
    // The pause before the old files go.
    if (s.updateOk) {
        EXPECT_GE(took.count(), 490);
    }

    if (s.relaunched) {
        // Nameless when it had ended already: its record then tells what it was.
        ASSERT_EQ(started.size(), 1u) << "Quillmar.exe started once, and nothing else";
        if (!started[0].empty()) {
            EXPECT_EQ(started[0], appDir_ + "Quillmar.exe");
        }
        // It was started; what it recorded is there once it has run.
        const std::vector<std::string> records = WaitForStandIn(std::chrono::seconds(60));
        ASSERT_EQ(records.size(), 2u) << "Quillmar.exe recorded one start";
        const std::string expectedTail = " " + RelaunchLine(arg2, arg3);
        EXPECT_TRUE(records[0].size() > expectedTail.size() &&
                    records[0].compare(records[0].size() - expectedTail.size(), expectedTail.size(),
                                       expectedTail) == 0)
            << records[0];
        EXPECT_EQ(records[1] + "\\", appDir_) << "started in the updater's folder";
        EXPECT_EQ(TmpFilePath, fileList.back() + ".tmp");
    } else {
        // A process that had ended before it could be asked is nameless: had
        // it been the stand-in, its record would be there by then.
        for (const std::string& image : started) EXPECT_EQ(image, "") << "nothing is started";
        if (!started.empty()) {
            EXPECT_FALSE(fs::exists(appDir_ + kStandInRecord));
        }
    }
}

std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    if (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ReplacementScenarioTest, ::testing::ValuesIn(kScenarios),
                         ScenarioName);

TEST_F(ReplacementTest, RefusedRunShowsTheFirstMessageAndTouchesNothing) {
    Write("a.dll", "old a");
    Write("a.dll.tmp", "left over");
    const Files before = Listing();
    std::vector<ShownBox> boxes;
    {
        MessageBoxWatcher watcher;
        ReportRefusedRun();
        boxes = watcher.Seen();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, AsShown(kFailureCaption));
    EXPECT_EQ(boxes[0].text, AsShown(kRunFailedMessage));
    EXPECT_EQ(Listing(), before);
}

}  // namespace
}  // namespace quillmar
