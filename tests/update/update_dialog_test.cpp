/*
 * Drives TUpdateDialog through whole runs against a scripted local server, or with a replaced
 * thread start where the start itself must go wrong. File names, URLs and fallback URLs go in as
 * three parallel lists; the tests then read back the result, CurrentFileIndex, the .tmp side files
 * and the request lines the server saw. Where a run is to be cut short, a second thread waits for
 * the GET to reach the server before it asks for the close, so that the close meets a transfer
 * under way.
 */
#include "update/update_dialog_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/scripted_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/display_end_requests.h"

namespace quillmar {
namespace {

// Each test builds its own window, as the main body does, and resets the run's values.
class UpdateDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // These globals outlive the window: without the reset, a success left by an earlier test
        // could pass for this one's result.
        UpdateResult = false;
        CurrentFileIndex = 0;
        UpdateDialog = new TUpdateDialog();
    }
    void TearDown() override {
        delete UpdateDialog;
        UpdateDialog = nullptr;
    }
};

int g_startAttempts = 0;
// Has CreateThread's signature and reports failure as CreateThread does, with a null handle.
HANDLE WINAPI FailingStart(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                           LPDWORD) {
    ++g_startAttempts;
    return nullptr;
}

TEST_F(UpdateDialogTest, IsBuiltHiddenCentredWithItsTimeOuts) {
    TUpdateDialog& dialog = *UpdateDialog;
    ASSERT_TRUE(IsWindow(dialog.Handle()));
    EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
    EXPECT_EQ(dialog.Width(), 220);
    EXPECT_EQ(dialog.Height(), 80);
    HDC dc = GetDC(GetDesktopWindow());
    ASSERT_NE(dc, nullptr);
    const int screenWidth = GetDeviceCaps(dc, HORZRES);
    const int screenHeight = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(GetDesktopWindow(), dc);
    // The expected place comes from the screen the test runs on: 1920 by 1080 gives 850 and 500.
    EXPECT_EQ(dialog.Left(), (screenWidth - 220) / 2);
    EXPECT_EQ(dialog.Top(), (screenHeight - 80) / 2);
    EXPECT_EQ(dialog.idhtp.ReadTimeout, 3000);
    EXPECT_EQ(dialog.idhtp.ConnectTimeout, 3000);
    EXPECT_EQ(dialog.idhtp.Request.UserAgent, "Mozilla/3.0 (Quillmar Update)");
    EXPECT_EQ(dialog.idhtp.Request.Accept, "text/html, */*");
    EXPECT_TRUE(dialog.idhtp.ProxyParams.ProxyServer.empty());
    EXPECT_EQ(dialog.m_updateFileList, nullptr);
}

TEST_F(UpdateDialogTest, HoldsTheComponentsOfItsLayoutWithTheirHandlersBound) {
    TUpdateDialog& dialog = *UpdateDialog;
    const HWND window = dialog.Handle();
    const Control* controls[] = {dialog.progress.get(),  dialog.progressTotal.get(),
                                 dialog.lbl1.get(),      dialog.pnlTop.get(),
                                 dialog.pnlBottom.get(), dialog.pnlLeft.get(),
                                 dialog.pnlRight.get()};
    for (const Control* control : controls) {
        // An assertion that ends the test, because the next line dereferences the pointer.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetParent(control->Handle()), window);
    }
    EXPECT_EQ(dialog.progress->Percent(), 0);
    EXPECT_EQ(dialog.progressTotal->Percent(), 0);
    for (const Panel* panel : {dialog.pnlTop.get(), dialog.pnlBottom.get(), dialog.pnlLeft.get(),
                               dialog.pnlRight.get()}) {
        // All four panels carry this one caption, whatever their member is called.
        EXPECT_EQ(panel->Caption(), "pnlTop");
    }
    // Searching backwards from position 0 can match only at the start, so 0 means that the caption
    // begins with the prefix.
    EXPECT_EQ(dialog.lbl1->Caption().rfind("Quillmar ", 0), 0u);
    EXPECT_TRUE(dialog.idhtp.OnWork);
    EXPECT_TRUE(dialog.idhtp.OnRedirect);
}

TEST_F(UpdateDialogTest, ThreeFailedThreadStartsFailWithoutShowingTheWindow) {
    g_startAttempts = 0;
    UpdateDialog->StartThread = FailingStart;
    // The lists have equal lengths, so the run gets as far as starting a thread. Nothing has to
    // listen at the address, since no worker ever runs.
    StringList files{"C:\\nowhere\\a"}, urls{"http://127.0.0.1:9/a"}, urls2{"http://127.0.0.1:9/a"};
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(UpdateDialog->RunUpdate(files, urls, urls2));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(g_startAttempts, 3);
    // Only a lower bound is checked, so a slow machine cannot fail it.
    EXPECT_GE(took, std::chrono::milliseconds(290));  // a pause after every failed attempt
    EXPECT_FALSE(IsWindowVisible(UpdateDialog->Handle()));
}

TEST_F(UpdateDialogTest, ListsOfUnequalLengthFailTheRunWithoutARequest) {
    StringList files{"C:\\a", "C:\\b"}, urls{"http://127.0.0.1:9/a"}, urls2{"http://127.0.0.1:9/a"};
    EXPECT_FALSE(UpdateDialog->RunUpdate(files, urls, urls2));
    EXPECT_FALSE(UpdateResult);
    EXPECT_FALSE(IsWindowVisible(UpdateDialog->Handle()));
    EXPECT_TRUE(IsWindow(UpdateDialog->Handle()));  // hidden again, not destroyed
}

using testing::Canned;
using testing::ReadWholeFile;
using testing::ScriptedServer;
using testing::TempFolder;

// Takes the length from the body itself, so that one reply fits both HEAD and GET and the size
// check passes. An empty body would announce 0, which DownloadFile rejects.
testing::Reply Body(const std::string& body) {
    return Canned("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

// Compares the whole line, so callers must spell out method, path and version, as in "HEAD /b2
// HTTP/1.1".
bool Requested(const ScriptedServer& server, const std::string& line) {
    for (const std::string& request : server.RequestLines()) {
        if (request == line) return true;
    }
    return false;
}

TEST_F(UpdateDialogTest, DownloadsEveryFileOnTheWorker) {
    ScriptedServer server;
    TempFolder folder;
    StringList files, urls, urls2;
    for (const char* name : {"a", "b", "c"}) {
        // A different body for each file, so that mixed-up URLs or file names would show.
        const std::string body = std::string("body of ") + name;
        server.Route(std::string("HEAD /") + name, Body(body));
        server.Route(std::string("GET /") + name, Body(body));
        files.push_back(folder.Path() + name + ".dll");
        urls.push_back(server.Url(std::string("/") + name));
        // No route exists for the fallback, so a needless use of it would leave its HEAD in the
        // server's record.
        urls2.push_back(server.Url("/unused"));
    }
    EXPECT_TRUE(UpdateDialog->RunUpdate(files, urls, urls2));
    // The index stays on the last file: 2 for three files.
    EXPECT_EQ(CurrentFileIndex, 2);
    // The bytes are looked for under the ".tmp" name, because a download does not rename its side
    // file.
    EXPECT_EQ(ReadWholeFile(files[0] + ".tmp"), "body of a");
    EXPECT_EQ(ReadWholeFile(files[1] + ".tmp"), "body of b");
    EXPECT_EQ(ReadWholeFile(files[2] + ".tmp"), "body of c");
    EXPECT_FALSE(Requested(server, "HEAD /unused HTTP/1.1"));
    EXPECT_FALSE(IsWindowVisible(UpdateDialog->Handle()));
}

TEST_F(UpdateDialogTest, TheFirstFailedFileEndsTheRun) {
    ScriptedServer server;
    TempFolder folder;
    server.Route("HEAD /a", Body("aaa"));
    server.Route("GET /a", Body("aaa"));
    // /b and its fallback answer 404 (the server's default).
    server.Route("HEAD /c", Body("ccc"));
    server.Route("GET /c", Body("ccc"));
    StringList files{folder.Path() + "a", folder.Path() + "b", folder.Path() + "c"};
    StringList urls{server.Url("/a"), server.Url("/b"), server.Url("/c")};
    StringList urls2{server.Url("/a"), server.Url("/b2"), server.Url("/c")};
    EXPECT_FALSE(UpdateDialog->RunUpdate(files, urls, urls2));
    // File 1 fails twice, at /b and then at /b2, where the retry count of 1 allows no further
    // fallback. The index stays on it, and the missing HEAD for /c shows that the run went no
    // further.
    EXPECT_EQ(CurrentFileIndex, 1);
    EXPECT_TRUE(Requested(server, "HEAD /b2 HTTP/1.1"));
    EXPECT_FALSE(Requested(server, "HEAD /c HTTP/1.1"));
    EXPECT_EQ(ReadWholeFile(files[0] + ".tmp"), "aaa");  // left for the main body to delete
}

// Waits, within a bound, until the server has seen this request line.
bool AwaitRequest(const ScriptedServer& server, const std::string& line) {
    // The bound keeps a run that never sends the request from blocking the calling thread, and the
    // join on it, for good.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Requested(server, line)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Without a close the GET below would take a minute: its body trickles in,
// never pausing long enough for a time-out.
constexpr int kDripBytes = 300;
// 300 bytes at 200 ms make 60 seconds, while each gap stays far below the 3000 ms read time-out.
constexpr int kDripMsPerByte = 200;
// Far below that minute, far above what an interrupted request needs on a
// loaded machine.
constexpr auto kPromptEnd = std::chrono::seconds(20);

// HEAD and GET must announce the same positive length: a HEAD without one would end the attempt
// before the GET that the tests wait for.
ScriptedServer& ServeASlowFile(ScriptedServer& server) {
    const std::string length = "Content-Length: " + std::to_string(kDripBytes) + "\r\n";
    server.Route("HEAD /slow", Canned("200 OK", length));
    // The headers go out at once, then the body byte by byte, so the client is in the middle of
    // reading when the close comes.
    server.Route("GET /slow", {testing::Send("HTTP/1.1 200 OK\r\n" + length + "\r\n"),
                               testing::Drip(std::string(kDripBytes, 'x'), kDripMsPerByte)});
    return server;
}

// The worker has let go of the side file: it opens without sharing.
bool SideFileReleased(const std::string& file) {
    // Share mode 0 fails while another handle is open, and OPEN_EXISTING fails if the file was
    // never created, so success shows both that it exists and that it is free.
    HANDLE side = CreateFileA((file + ".tmp").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (side == INVALID_HANDLE_VALUE) return false;
    CloseHandle(side);
    return true;
}

TEST_F(UpdateDialogTest, ACloseFromElsewhereEndsTheRunPromptlyAfterTheWorker) {
    for (const testing::DisplayEndRequest& way : testing::kDisplayEndRequests) {
        SCOPED_TRACE(way.name);
        // Each way of asking gets a new window and cleared run values; the framework's own
        // TearDown deletes the last window.
        TearDown();
        SetUp();
        ScriptedServer server;
        ServeASlowFile(server);
        TempFolder folder;
        StringList files{folder.Path() + "slow"}, urls{server.Url("/slow")},
            urls2{server.Url("/fallback")};
        // Fetched before the run, so that the other thread needs only the plain handle and never
        // touches the dialog object.
        const HWND window = UpdateDialog->Handle();
        testing::AcceptRequestsFromInside(*UpdateDialog);

        std::chrono::steady_clock::time_point closedAt{};
        bool sawGet = false;
        // The capture is evaluated here, on the thread that runs the dialog; inside the body the
        // same call would give the closer's own id.
        std::thread closer([&, uiThread = GetCurrentThreadId()] {
            // The close is asked for even if the GET never came within the bound, so that
            // RunUpdate is not left showing its window.
            sawGet = AwaitRequest(server, "GET /slow HTTP/1.1");
            closedAt = std::chrono::steady_clock::now();
            way.ask(window, uiThread);
        });
        const bool ok = UpdateDialog->RunUpdate(files, urls, urls2);
        const auto returnedAt = std::chrono::steady_clock::now();
        // Joined before any assertion can leave the loop: destroying a joinable thread ends the
        // process. The join also makes sawGet and closedAt readable here.
        closer.join();

        ASSERT_TRUE(sawGet);
        EXPECT_FALSE(ok);
        EXPECT_LT(returnedAt - closedAt, kPromptEnd);
        EXPECT_TRUE(SideFileReleased(files[0]));
        EXPECT_FALSE(IsWindowVisible(window));
        // The cut request is not taken for a failure to try elsewhere.
        EXPECT_FALSE(Requested(server, "HEAD /fallback HTTP/1.1"));
    }
}

// The start hands back a handle that cannot be waited on: the run still ends
// only after the worker has, and the handle is left alone.
HANDLE g_unwaitable = nullptr;
// The handle with full rights, kept by the test so that it can still wait for the thread.
HANDLE g_realWorker = nullptr;
HANDLE WINAPI UnwaitableStart(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                              LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                              LPDWORD id) {
    g_realWorker = CreateThread(security, stack, routine, parameter, flags, id);
    if (!g_realWorker) return nullptr;
    // The duplicate gets only the right to query, not SYNCHRONIZE, so a wait on it fails at once
    // although the thread is really running.
    DuplicateHandle(GetCurrentProcess(), g_realWorker, GetCurrentProcess(), &g_unwaitable,
                    THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0);
    return g_unwaitable;
}

TEST_F(UpdateDialogTest, AWorkerThatCannotBeWaitedOnIsStillWaitedFor) {
    ScriptedServer server;
    ServeASlowFile(server);
    TempFolder folder;
    StringList files{folder.Path() + "slow"}, urls{server.Url("/slow")},
        urls2{server.Url("/fallback")};
    UpdateDialog->StartThread = UnwaitableStart;
    const HWND window = UpdateDialog->Handle();
    std::thread closer([&] {
        // Posting only queues the message, so this thread does not wait for the dialog to handle
        // it.
        if (AwaitRequest(server, "GET /slow HTTP/1.1")) PostMessageA(window, WM_CLOSE, 0, 0);
    });
    const bool ok = UpdateDialog->RunUpdate(files, urls, urls2);
    closer.join();
    ASSERT_NE(g_realWorker, nullptr);
    ASSERT_NE(g_unwaitable, nullptr);
    EXPECT_EQ(WaitForSingleObject(g_unwaitable, 0), WAIT_FAILED);  // what the run had to cope with
    EXPECT_FALSE(ok);
    EXPECT_TRUE(SideFileReleased(files[0]));
    // The worker reaches its end right after its last word.
    EXPECT_EQ(WaitForSingleObject(g_realWorker, 30000), WAIT_OBJECT_0);
    DWORD flags = 0;
    // This call succeeds only on a handle that is still open.
    EXPECT_TRUE(GetHandleInformation(g_unwaitable, &flags));  // not closed behind our back
    // Both handles belong to the test, which closes them once the worker has ended.
    CloseHandle(g_unwaitable);
    CloseHandle(g_realWorker);
}

// Three empty lists count as equal in length. SetUp cleared UpdateResult, so the true found here
// was set by the run.
TEST_F(UpdateDialogTest, ListsWithoutEntriesSucceed) {
    StringList none;
    EXPECT_TRUE(UpdateDialog->RunUpdate(none, none, none));
    EXPECT_TRUE(UpdateResult);
}

}  // namespace
}  // namespace quillmar
