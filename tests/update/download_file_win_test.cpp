// The download's side file as Windows has it: held open elsewhere without
// sharing, and let go of on every way out.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/update/download_fixture.h"
#include "update/side_file.h"

namespace quillmar::testing {
namespace {

TEST_F(DownloadTest, SideFileThatCannotBeCreatedFailsWithoutRequests) {
    server->Route("HEAD /a", Length(1));
    // Share mode 0 makes every other open of the side file fail until holder is closed, so the
    // download cannot create its own.
    HANDLE holder = CreateFileA((file + ".tmp").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // A marker value, since an empty string could not show whether the failed call had cleared it.
    RedirectUrl = "kept";
    EXPECT_FALSE(Download("/a", "/b"));
    EXPECT_EQ(RedirectUrl, "kept");
    CloseHandle(holder);

    // The second way to fail: the parent folder does not exist. The request check below covers
    // both attempts.
    file = folder.Path() + "missing\\file.bin";
    EXPECT_FALSE(Download("/a", "/b"));
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(DownloadTest, FailureOfAnotherKindPassesOutWithTheSideFileClosed) {
    server->Route("HEAD /a", Length(3));
    server->Route("GET /a", Length(3, "abc"));
    // An int is not a std::exception, so a handler for that type would not catch it.
    client.OnWork = [](http::HttpClient&, http::WorkMode, std::int32_t) { throw 42; };
    EXPECT_THROW(Download("/a", "/b"), int);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"HEAD /a", "GET /a"}));
    EXPECT_TRUE(DeleteFileA((file + ".tmp").c_str()));  // not held open any more
}

TEST_F(DownloadTest, FileSizeOfAFileHeldOpenWithoutSharingIsMinusOne) {
    WriteWholeFile(folder.Path() + "five", "12345");
    // With share mode 0, even a second open for reading is refused.
    HANDLE holder = CreateFileA((folder.Path() + "five").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(FileSizeOf(folder.Path() + "five"), -1);
    CloseHandle(holder);
}

}  // namespace
}  // namespace quillmar::testing
