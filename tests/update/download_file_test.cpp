// The attempt table of one file's download, on both systems.
#include "update/download_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "tests/update/download_fixture.h"
#include "update/side_file.h"

namespace quillmar::testing {
namespace {

// Each case sets the replies by request key and then checks the result, the exact order of
// requests and the bytes left in the side file. A request without a route gets the server's 404
// and still appears in the list, so an unexpected one fails the case.
TEST_F(DownloadTest, FollowsTheAttemptsTable) {
    const std::string body = PatternBody(100000);
    // The cases show three outcomes. A failed request (404, a 3xx without Location, two lengths
    // that differ) moves on to the fallback. A reply that arrives but has an unusable length
    // (none, 0, chunked) ends the download without one, and so does a body cut off by an orderly
    // close. A redirect starts over with a HEAD at the destination, even when it was the GET that
    // was redirected. 2147483648 is 2^31, one more than a signed 32-bit integer holds, and is
    // refused after the HEAD.
    const struct {
        const char* name;
        std::string url, fallback;
        std::vector<std::pair<std::string, Reply>> routes;
        bool result;
        std::vector<std::string> requests;
        std::string sideFile;
    } cases[] = {
        {"main path",
         "/a",
         "/b",
         {{"HEAD /a", Length(100000)}, {"GET /a", Length(100000, body)}},
         true,
         {"HEAD /a", "GET /a"},
         body},
        {"HEAD without length",
         "/a",
         "/b",
         {{"HEAD /a", Canned("200 OK", "")}},
         false,
         {"HEAD /a"},
         ""},
        {"HEAD length 0", "/a", "/b", {{"HEAD /a", Length(0)}}, false, {"HEAD /a"}, ""},
        {"HEAD length 2147483648",
         "/a",
         "/b",
         {{"HEAD /a", Length(2147483648LL)}},
         false,
         {"HEAD /a"},
         ""},
        {"HEAD 404: fallback",
         "/a",
         "/b",
         {{"HEAD /a", kNotFound}, {"HEAD /b", Length(5)}, {"GET /b", Length(5, "fifth")}},
         true,
         {"HEAD /a", "HEAD /b", "GET /b"},
         "fifth"},
        {"both 404",
         "/a",
         "/b",
         {{"HEAD /a", kNotFound}, {"HEAD /b", kNotFound}},
         false,
         {"HEAD /a", "HEAD /b"},
         ""},
        {"302 then 404 at the destination: fallback",
         "/a",
         "/b",
         {{"HEAD /a", Redirect("/c")},
          {"HEAD /c", kNotFound},
          {"HEAD /b", Length(2)},
          {"GET /b", Length(2, "ok")}},
         true,
         {"HEAD /a", "HEAD /c", "HEAD /b", "GET /b"},
         "ok"},
        {"relative Location on GET",
         "/d/a",
         "/d/b",
         {{"HEAD /d/a", Length(3)},
          {"GET /d/a", Redirect("c?x=1")},
          {"HEAD /d/c?x=1", Length(3)},
          {"GET /d/c?x=1", Length(3, "new")}},
         true,
         {"HEAD /d/a", "GET /d/a", "HEAD /d/c?x=1", "GET /d/c?x=1"},
         "new"},
        {"path-relative Location: both requests of the restart go to the destination",
         "/d/a",
         "/d/b",
         {{"HEAD /d/a", Redirect("sub/f")},
          {"HEAD /d/sub/f", Length(1)},
          {"GET /d/sub/f", Length(1, "f")}},
         true,
         {"HEAD /d/a", "HEAD /d/sub/f", "GET /d/sub/f"},
         "f"},
        {"2xx with Location is a redirect",
         "/a",
         "/b",
         {{"HEAD /a", Canned("200 OK", "Location: /c\r\nContent-Length: 5\r\n")},
          {"HEAD /c", Length(1)},
          {"GET /c", Length(1, "c")}},
         true,
         {"HEAD /a", "HEAD /c", "GET /c"},
         "c"},
        {"3xx without Location: fallback",
         "/a",
         "/b",
         {{"HEAD /a", Canned("303 See Other", "Content-Length: 0\r\n")},
          {"HEAD /b", Length(1)},
          {"GET /b", Length(1, "b")}},
         true,
         {"HEAD /a", "HEAD /b", "GET /b"},
         "b"},
        {"GET length differs from HEAD: GET's counts",
         "/a",
         "/b",
         {{"HEAD /a", Length(10)}, {"GET /a", Length(5, "fives")}},
         true,
         {"HEAD /a", "GET /a"},
         "fives"},
        // A GET reply that cannot pass the size check is not read at all.
        {"GET without length",
         "/a",
         "/b",
         {{"HEAD /a", Length(4)}, {"GET /a", Canned("200 OK", "", "abcd")}},
         false,
         {"HEAD /a", "GET /a"},
         ""},
        {"GET chunked",
         "/a",
         "/b",
         {{"HEAD /a", Length(4)},
          {"GET /a", Canned("200 OK", "Transfer-Encoding: chunked\r\n", "4\r\nabcd\r\n0\r\n\r\n")}},
         false,
         {"HEAD /a", "GET /a"},
         ""},
        {"GET chunked with a Content-Length: the length counts for nothing",
         "/a",
         "/b",
         {{"HEAD /a", Length(4)},
          {"GET /a", Canned("200 OK", "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n",
                            "6\r\nabcdef\r\n0\r\n\r\n")}},
         false,
         {"HEAD /a", "GET /a"},
         ""},
        {"GET endless without length: not read, no fallback",
         "/a",
         "/b",
         {{"HEAD /a", Length(4)}, {"GET /a", {Send("HTTP/1.1 200 OK\r\n\r\nabcd"), Hold(20000)}}},
         false,
         {"HEAD /a", "GET /a"},
         ""},
        {"GET with two lengths that differ: failed request, fallback",
         "/a",
         "/b",
         {{"HEAD /a", Length(5)},
          {"GET /a", Canned("200 OK", "Content-Length: 5\r\nContent-Length: 9\r\n", "fivenine!")},
          {"HEAD /b", Length(2)},
          {"GET /b", Length(2, "ok")}},
         true,
         {"HEAD /a", "GET /a", "HEAD /b", "GET /b"},
         "ok"},
        {"GET with the same length twice",
         "/a",
         "/b",
         {{"HEAD /a", Length(5)},
          {"GET /a", Canned("200 OK", "Content-Length: 5\r\nContent-Length: 5\r\n", "fives")}},
         true,
         {"HEAD /a", "GET /a"},
         "fives"},
        {"GET closes mid-body: no fallback",
         "/a",
         "/b",
         {{"HEAD /a", Length(100)},
          {"GET /a",
           {Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + body.substr(0, 40)), Close()}}},
         false,
         {"HEAD /a", "GET /a"},
         body.substr(0, 40)},
        {"GET length 0 never passes",
         "/a",
         "/b",
         {{"HEAD /a", Length(5)}, {"GET /a", Length(0)}},
         false,
         {"HEAD /a", "GET /a"},
         ""},
        {"fallback fails too: its side file stays",
         "/a",
         "/b",
         {{"HEAD /a", kNotFound},
          {"HEAD /b", Length(5)},
          {"GET /b", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab"), Reset()}}},
         false,
         {"HEAD /a", "HEAD /b", "GET /b"},
         "ab"},
    };
    for (const auto& c : cases) {
        // Names the case in each failure message, as all of them share the same lines below.
        SCOPED_TRACE(c.name);
        // A new server for each case, so that its routes and its list of requests start out empty.
        server = std::make_unique<ScriptedServer>();
        for (const auto& [key, reply] : c.routes) server->Route(key, reply);
        EXPECT_EQ(Download(c.url, c.fallback), c.result);
        // Compares the order too: a fallback tried too early, or a HEAD left out after a redirect,
        // fails here even if the bytes are right.
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(SideFileBytes(), c.sideFile);
        // Holds for the redirect cases as well: no destination may be left over once the download
        // has returned.
        EXPECT_TRUE(RedirectUrl.empty());
    }
}

TEST_F(DownloadTest, StoresTheHeadLengthForTheProgress) {
    server->Route("HEAD /a", Length(10));
    server->Route("GET /a", Length(5, "fives"));
    EXPECT_TRUE(Download("/a", "/b"));
    // The HEAD said 10 and the GET 5. The download succeeds by the GET's length, while the total
    // for the progress keeps the HEAD's.
    EXPECT_EQ(DownloadTotalSize, 10);
    // A HEAD that fails leaves the previous value.
    server->Route("HEAD /z", Length(0));
    // Main and fallback address are the same, so no other route can supply a length and change the
    // total.
    EXPECT_FALSE(Download("/z", "/z"));
    EXPECT_EQ(DownloadTotalSize, 10);
}

TEST_F(DownloadTest, RedirectLoopStopsAtTheLimit) {
    // The address redirects to itself, so each redirect followed costs exactly one more HEAD.
    server->Route("HEAD /a", Redirect("/a"));
    EXPECT_FALSE(Download("/a", "/b"));
    // The first request plus one for each redirect allowed. No "HEAD /b" is in the list: reaching
    // the limit ends the download instead of going to the fallback.
    EXPECT_EQ(Requests(), std::vector<std::string>(kMaxRedirects + 1, "HEAD /a"));
    EXPECT_TRUE(RedirectUrl.empty());
}

TEST_F(DownloadTest, RedirectsCountOverFallbackAttemptsToo) {
    // /a fails, the fallback /b redirects to /c, which fails and falls back to /b again...
    server->Route("HEAD /a", kNotFound);
    // With a limit of 2 the requests would be /a, /b, /c, /b, /c, /b: each redirect followed leads
    // to one HEAD of /c, and the last reply of /b is one redirect too many. If the count started
    // anew with each fallback, this loop would not end.
    server->Route("HEAD /b", Redirect("/c"));
    server->Route("HEAD /c", kNotFound);
    EXPECT_FALSE(Download("/a", "/b"));
    const auto requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "HEAD /c"), kMaxRedirects);
    // The run must end on the redirect that is refused, not on a 404 from /c.
    EXPECT_EQ(requests.back(), "HEAD /b");
}

TEST_F(DownloadTest, ReadStallFallsBackFromAFirstAttemptOnly) {
    // The download sets its own 3000 ms time-outs: this is the one slow test.
    server->Route("HEAD /a", Length(10));
    // Sends 3 of the 10 bytes and then goes silent. The hold of 6000 ms must stay longer than the
    // client's time-out, or the server would close first and this would become the mid-body close,
    // which has no fallback.
    server->Route("GET /a", {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Hold(6000)});
    server->Route("HEAD /b", Length(2));
    server->Route("GET /b", Length(2, "ok"));
    EXPECT_TRUE(Download("/a", "/b"));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"HEAD /a", "GET /a", "HEAD /b", "GET /b"}));
    // The "abc" of the stalled attempt must be gone: the fallback's bytes replace it and are not
    // appended.
    EXPECT_EQ(SideFileBytes(), "ok");
}

TEST_F(DownloadTest, FallbackToARefusingHostFails) {
    server->Route("HEAD /a", kNotFound);
    // Has to live until the download is over, as it is what keeps the port bound and so refused.
    const RefusingPort refusing;
    const std::string refused = refusing.Url("/b");
    // Called directly, because the two addresses lie on different ports: the scripted server's and
    // the refusing one.
    EXPECT_FALSE(DownloadFile(client, server->Url("/a"), refused, file, 0));
    // The fallback's connect never reaches the scripted server, so just the first HEAD is on
    // record.
    EXPECT_EQ(Requests(), std::vector<std::string>{"HEAD /a"});
}

TEST_F(DownloadTest, OtherStandardExceptionsFallBack) {
    // Not an HTTP failure, but a std::exception all the same: sorted like a time-out.
    server->Route("HEAD /a", Length(3));
    server->Route("GET /a", Length(3, "abc"));
    server->Route("HEAD /b", Length(2));
    server->Route("GET /b", Length(2, "ok"));
    int calls = 0;
    // Throws on the first call alone, so that the calls made during the fallback pass and it can
    // finish.
    client.OnWork = [&calls](http::HttpClient&, http::WorkMode, std::int32_t) {
        if (++calls == 1) throw std::runtime_error("disk full");
    };
    EXPECT_TRUE(Download("/a", "/b"));
    // "GET /a" is in the list, so the exception came after that request had been sent; the
    // fallback then starts over with a HEAD of its own.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"HEAD /a", "GET /a", "HEAD /b", "GET /b"}));
}

TEST_F(DownloadTest, FileSizeOf) {
    // A missing file, a folder and an empty file all give 0, so a caller cannot tell them apart by
    // the size.
    EXPECT_EQ(FileSizeOf(folder.Path() + "none"), 0);
    EXPECT_EQ(FileSizeOf(folder.Path()), 0);
    WriteWholeFile(folder.Path() + "five", "12345");
    EXPECT_EQ(FileSizeOf(folder.Path() + "five"), 5);
    WriteWholeFile(folder.Path() + "empty", "");
    EXPECT_EQ(FileSizeOf(folder.Path() + "empty"), 0);
}

TEST_F(DownloadTest, TheSizeCheckSeesAll64Bits) {
    // 4 GiB + 5 bytes, sparse: FileSizeOf keeps its low 32 bits, 5.
    const std::string path = folder.Path() + "huge";
    // resize_file needs an existing file, so an empty one is made first.
    WriteWholeFile(path, "");
    // 4294967301 is 2^32 + 5. The file is extended without writing its bytes, which keeps the test
    // quick.
    std::filesystem::resize_file(path, 4294967301ULL);
    // A size check built on this function would take the file for one of 5 bytes; the full size on
    // the next line is what tells them apart.
    EXPECT_EQ(FileSizeOf(path), 5);
    EXPECT_EQ(FullFileSizeOf(path), 4294967301LL);
    EXPECT_EQ(FullFileSizeOf(folder.Path() + "none"), 0);
    // Removed at once rather than left to the folder's clean-up, given its size.
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace quillmar::testing
