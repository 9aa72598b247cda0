#include "update/update_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/http/scripted_server.h"
#include "tests/update/temp_folder.h"

namespace quillmar {
namespace {

// Each test builds its own window, as the main body does, and resets the run's values.
class UpdateDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
    EXPECT_EQ(dialog.Left(), (screenWidth - 220) / 2);
    EXPECT_EQ(dialog.Top(), (screenHeight - 80) / 2);
    EXPECT_EQ(dialog.idhtp.ReadTimeout, 3000);
    EXPECT_EQ(dialog.idhtp.ConnectTimeout, 3000);
    EXPECT_EQ(dialog.idhtp.Request.UserAgent, "Mozilla/3.0 (Quillmar Update)");
    EXPECT_EQ(dialog.idhtp.Request.Accept, "text/html, */*");
    EXPECT_TRUE(dialog.idhtp.ProxyParams.ProxyServer.empty());
    EXPECT_EQ(dialog.m_updateFileList, nullptr);
}

TEST_F(UpdateDialogTest, ThreeFailedThreadStartsFailWithoutShowingTheWindow) {
    g_startAttempts = 0;
    UpdateDialog->StartThread = FailingStart;
    StringList files{"C:\\nowhere\\a"}, urls{"http://127.0.0.1:9/a"}, urls2{"http://127.0.0.1:9/a"};
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(UpdateDialog->RunUpdate(files, urls, urls2));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(g_startAttempts, 3);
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

testing::Reply Body(const std::string& body) {
    return Canned("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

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
        const std::string body = std::string("body of ") + name;
        server.Route(std::string("HEAD /") + name, Body(body));
        server.Route(std::string("GET /") + name, Body(body));
        files.push_back(folder.Path() + name + ".dll");
        urls.push_back(server.Url(std::string("/") + name));
        urls2.push_back(server.Url("/unused"));
    }
    EXPECT_TRUE(UpdateDialog->RunUpdate(files, urls, urls2));
    EXPECT_EQ(CurrentFileIndex, 2);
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
    EXPECT_EQ(CurrentFileIndex, 1);
    EXPECT_TRUE(Requested(server, "HEAD /b2 HTTP/1.1"));
    EXPECT_FALSE(Requested(server, "HEAD /c HTTP/1.1"));
    EXPECT_EQ(ReadWholeFile(files[0] + ".tmp"), "aaa");  // left for the main body to delete
}

TEST_F(UpdateDialogTest, ACloseFromElsewhereEndsTheRunPromptlyAfterTheWorker) {
    ScriptedServer server;
    TempFolder folder;
    server.Route("HEAD /slow", Body(std::string(100000, 'x')));
    // Headers and a few bytes, then nothing for longer than any time-out.
    server.Route("GET /slow",
                 {testing::Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nxxx"),
                  testing::Hold(20000)});
    StringList files{folder.Path() + "slow"}, urls{server.Url("/slow")}, urls2{server.Url("/slow")};

    const HWND window = UpdateDialog->Handle();
    std::thread closer([window] {
        Sleep(700);  // well inside the GET
        PostMessageA(window, WM_CLOSE, 0, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = UpdateDialog->RunUpdate(files, urls, urls2);
    const auto took = std::chrono::steady_clock::now() - start;
    closer.join();

    EXPECT_FALSE(ok);
    EXPECT_LT(took, std::chrono::milliseconds(1700));  // not the 3000 ms read time-out
    // The worker has let go of the side file: it opens without sharing.
    HANDLE side = CreateFileA((files[0] + ".tmp").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(side, INVALID_HANDLE_VALUE);
    if (side != INVALID_HANDLE_VALUE) CloseHandle(side);
    EXPECT_FALSE(Requested(server, "HEAD /unused HTTP/1.1"));
}

TEST_F(UpdateDialogTest, ListsWithoutEntriesSucceed) {
    StringList none;
    EXPECT_TRUE(UpdateDialog->RunUpdate(none, none, none));
    EXPECT_TRUE(UpdateResult);
}

}  // namespace
}  // namespace quillmar
