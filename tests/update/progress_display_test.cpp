// The two bars of the download window: the per-file figures handed over from
// the worker, and the report of each finished file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scripted_server.h"
#include "tests/support/temp_folder.h"
#include "update/download_file.h"
#include "update/update_dialog_win.h"

namespace quillmar {
namespace {

using testing::Canned;
using testing::ScriptedServer;
using testing::TempFolder;

class ProgressDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UpdateResult = false;
        CurrentFileIndex = 0;
        DownloadTotalSize = 0;
        UpdateDialog = new TUpdateDialog();
    }
    void TearDown() override {
        delete UpdateDialog;
        UpdateDialog = nullptr;
        DownloadTotalSize = 0;
    }

    // A new window for a run of that many files, as for a table's next row.
    void StartOver(std::size_t fileCount) {
        TearDown();
        SetUp();
        files_.assign(fileCount, "C:\\f");
        Dialog().m_updateFileList = &files_;
    }

    TUpdateDialog& Dialog() { return *UpdateDialog; }
    std::uint16_t PerFile() { return Dialog().progress->Percent(); }
    std::uint16_t Overall() { return Dialog().progressTotal->Percent(); }

    // Work events of one copy, raised on a thread of their own as the worker's are.
    void WorkOnAnotherThread(std::vector<std::int32_t> counts) {
        std::thread worker([&] {
            for (std::int32_t count : counts)
                Dialog().idhtpWork(Dialog().idhtp, http::WorkMode::Read, count);
        });
        worker.join();
    }

    StringList files_;
    // Handles this thread's messages until the window's timer has ticked once,
    // which picks up a figure the worker has left.
    void HandleMessagesUntilATick() {
        const ULONGLONG deadline = GetTickCount64() + 5000;
        for (;;) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
                if (msg.message == WM_TIMER && msg.hwnd == Dialog().Handle()) return;
            }
            const ULONGLONG now = GetTickCount64();
            ASSERT_LT(now, deadline) << "the window's timer did not tick";
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                      QS_ALLINPUT);
        }
    }
};

TEST_F(ProgressDisplayTest, AFigureSetsThePerFileBarAndInARunOfOneTheOverallBar) {
    struct Row {
        const char* what;
        std::size_t files;
        std::int32_t total, count;
        std::uint16_t perFile, overall;
    };
    const Row rows[] = {
        {"one file", 1, 30000000, 25000000, 83, 83},
        {"one file, a body longer than announced", 1, 1000, 1500, 100, 100},
        {"three files: the overall bar is left alone", 3, 30000000, 25000000, 83, 0},
        {"no length known yet", 1, 0, 1000, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StartOver(row.files);
        DownloadTotalSize = row.total;
        WorkOnAnotherThread({row.count});
        HandleMessagesUntilATick();
        EXPECT_EQ(PerFile(), row.perFile);
        EXPECT_EQ(Overall(), row.overall);
        EXPECT_EQ(Dialog().FigureHandOffs(), row.total == 0 ? 0u : 1u);
    }
}

TEST_F(ProgressDisplayTest, TheReportOfAFinishedFileSetsTheOverallBarFromTheCurrentFile) {
    struct Row {
        const char* what;
        std::size_t files;
        std::int32_t current;
        LPARAM reported;
        std::uint16_t overall;
    };
    const Row rows[] = {
        {"the first of three", 3, 0, 0, 33},
        {"the last of seven", 7, 6, 6, 100},
        {"the third of 300", 300, 2, 2, 1},
        {"an index equal to the count", 3, 2, 3, 0},
        {"an index above it", 3, 2, 40, 0},
        {"a negative index passes", 3, 1, -1, 66},
        {"only the low 32 bits count: 2^32 + 1 is 1", 3, 0, (LPARAM{1} << 32) + 1, 33},
        {"the current file decides, not the index", 4, 1, 0, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StartOver(row.files);
        CurrentFileIndex = row.current;
        EXPECT_EQ(SendMessageA(Dialog().Handle(), WM_UPDATE_PROGRESS, 0, row.reported), 0);
        EXPECT_EQ(Overall(), row.overall);
        EXPECT_EQ(PerFile(), 0);
    }
}

TEST_F(ProgressDisplayTest, AReportOrATimerThatNamesNothingChangesNothing) {
    // Before the run: no list, so no file can be named, whatever the index.
    for (LPARAM index : {LPARAM{0}, LPARAM{-1}, LPARAM{5}}) {
        SendMessageA(Dialog().Handle(), WM_UPDATE_PROGRESS, 0, index);
        PostMessageA(Dialog().Handle(), WM_TIMER, 123, 0);  // not the window's own timer
    }
    HandleMessagesUntilATick();
    EXPECT_EQ(Overall(), 0);
    EXPECT_EQ(PerFile(), 0);
}

TEST_F(ProgressDisplayTest, AReportAppliesTheFilesFigureThatTheTimerHasNotPickedUpYet) {
    StartOver(2);
    DownloadTotalSize = 1000;
    WorkOnAnotherThread({300, 600, 1000});
    // The timer has not ticked yet; the synchronous report comes first.
    SendMessageA(Dialog().Handle(), WM_UPDATE_PROGRESS, 0, 0);
    EXPECT_EQ(PerFile(), 100);
    EXPECT_EQ(Overall(), 50);
    HandleMessagesUntilATick();  // the timer finds nothing left to apply
    EXPECT_EQ(PerFile(), 100);
    EXPECT_EQ(Overall(), 50);
}

TEST_F(ProgressDisplayTest, FiguresThatDoNotChangeAreNotHandedOver) {
    StartOver(1);
    DownloadTotalSize = 300 * 32768;
    std::vector<std::int32_t> counts;
    for (std::int32_t block = 1; block <= 300; ++block) counts.push_back(block * 32768);
    WorkOnAnotherThread(counts);
    EXPECT_EQ(Dialog().FigureHandOffs(), 101u);  // 0 to 100
    // A new copy that starts where the bar already stands adds nothing; a drop does.
    WorkOnAnotherThread({9830400, 32768});
    EXPECT_EQ(Dialog().FigureHandOffs(), 102u);
    HandleMessagesUntilATick();
    EXPECT_EQ(PerFile(), 0);
}

testing::Reply Body(const std::string& body) {
    return Canned("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

struct Report {
    LPARAM index;
    std::uint16_t perFile, overall;  // the bars once the report was handled
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "{" << r.index << ", " << r.perFile << ", " << r.overall << "}";
}

// A real run against the scripted server, each report of a finished file
// recorded with the bars as they stand once it was handled.
class ProgressRunTest : public ProgressDisplayTest {
  protected:
    void Serve(const std::string& name, const std::string& body) {
        server_.Route("HEAD /" + name, Body(body));
        server_.Route("GET /" + name, Body(body));
    }
    void Add(const std::string& name) {
        files_.push_back(folder_.Path() + name);
        urls_.push_back(server_.Url("/" + name));
        urls2_.push_back(server_.Url("/" + name + "-fallback"));
    }
    bool Run() {
        Dialog().SetMessageHandler(WM_UPDATE_PROGRESS, [this](WPARAM w, LPARAM l) {
            const LRESULT result = Dialog().WMUpdateProgress(w, l);
            reports_.push_back({l, PerFile(), Overall()});
            return result;
        });
        return Dialog().RunUpdate(files_, urls_, urls2_);
    }

    ScriptedServer server_;
    TempFolder folder_;
    StringList urls_, urls2_;  // beside files_
    std::vector<Report> reports_;
};

// Large enough for many blocks, each file a different size.
std::string BodyOf(std::size_t kib) { return testing::PatternBody(kib * 1024); }

TEST_F(ProgressRunTest, OneReportPerFinishedFileEveryFigureOfTheFileAppliedBeforeIt) {
    Serve("a", BodyOf(700));
    Serve("b", BodyOf(300));
    Serve("c", BodyOf(1100));
    Add("a");
    Add("b");
    Add("c");
    EXPECT_TRUE(Run());
    EXPECT_EQ(reports_, (std::vector<Report>{{0, 100, 33}, {1, 100, 66}, {2, 100, 100}}));
}

TEST_F(ProgressRunTest, NoReportForTheFileThatFails) {
    Serve("a", BodyOf(200));
    Serve("c", BodyOf(200));  // /b and its fallback answer 404
    Add("a");
    Add("b");
    Add("c");
    EXPECT_FALSE(Run());
    EXPECT_EQ(reports_, (std::vector<Report>{{0, 100, 33}}));
    EXPECT_EQ(PerFile(), 100);  // the bars keep their figures
    EXPECT_EQ(Overall(), 33);
}

TEST_F(ProgressRunTest, ARunOfOneEndsWithBothBarsFull) {
    Serve("only", BodyOf(500));
    Add("only");
    EXPECT_TRUE(Run());
    EXPECT_EQ(reports_, (std::vector<Report>{{0, 100, 100}}));
}

TEST_F(ProgressRunTest, AFileOfHundredsOfBlocksCostsAboutAHundredHandOffs) {
    const std::int32_t size = 300 * 32768;
    Serve("big", testing::PatternBody(size));
    Add("big");
    // Every work event counted on its way to the window's handler.
    std::int32_t events = 0;
    std::int64_t changes = 0, last = -1;
    Dialog().idhtp.OnWork = [&](http::HttpClient& sender, http::WorkMode mode, std::int32_t count) {
        ++events;
        const std::int64_t figure = static_cast<std::int64_t>(count) * 100 / size;
        if (figure != last) ++changes;
        last = figure;
        Dialog().idhtpWork(sender, mode, count);
    };
    EXPECT_TRUE(Run());
    EXPECT_GE(events, 300);
    EXPECT_LE(changes, 101);
    EXPECT_EQ(static_cast<std::int64_t>(Dialog().FigureHandOffs()), changes);
    EXPECT_EQ(reports_, (std::vector<Report>{{0, 100, 100}}));
}

}  // namespace
}  // namespace quillmar
