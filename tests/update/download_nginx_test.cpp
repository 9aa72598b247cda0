// The main path of the download against a real server: nginx on loopback,
// started by the ctest fixture, which tells where it serves through QUILLMAR_NGINX_DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "update/download_file.h"

namespace quillmar::testing {
namespace {

class NginxDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("QUILLMAR_NGINX_DIR");
        if (!dir) GTEST_SKIP() << "QUILLMAR_NGINX_DIR not set: run through ctest";
        dir_ = dir;
        served_ = std::string(dir) + "/www/files/update.bin";
        const std::optional<std::string> port = ReadWholeFile(std::string(dir) + "/port");
        ASSERT_TRUE(port);
        base_ = "http://127.0.0.1:" + port->substr(0, port->find_first_of("\r\n"));
        RedirectUrl.clear();
        client.Request.UserAgent = "Mozilla/3.0 (Quillmar Update)";
        client.Request.Accept = "text/html, */*";
        client.OnRedirect = [](http::HttpClient& sender, std::string& dest,
                               std::int32_t& numRedirect, bool& handled, std::string& method) {
            idhtpRedirect(sender, dest, numRedirect, handled, method);
        };
    }

    TempFolder folder;
    http::HttpClient client;
    std::string dir_, base_, served_;
};

TEST_F(NginxDownload, FetchesDirectlyAndThroughRedirects) {
    const std::optional<std::string> expected = ReadWholeFile(served_);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), 300000u);
    for (const char* path : {"/files/update.bin", "/moved", "/moved-relative"}) {
        SCOPED_TRACE(path);
        const std::string file = folder.Path() + "update.bin";
        EXPECT_TRUE(DownloadFile(client, base_ + path, base_ + "/missing.bin", file, 0));
        EXPECT_EQ(DownloadTotalSize, 300000);
        EXPECT_TRUE(ReadWholeFile(file + ".tmp") == expected);
        EXPECT_TRUE(RedirectUrl.empty());
    }
    // A missing file on both URLs: nginx's 404 page is never taken for the file.
    EXPECT_FALSE(DownloadFile(client, base_ + "/missing.bin", base_ + "/missing2.bin",
                              folder.Path() + "m.bin", 0));
}

TEST_F(NginxDownload, KeepsConnectionsOpenAsLongAsNginxDoes) {
    // nginx takes 3 requests on a connection and closes it with the third reply.
    const std::string logPath = dir_ + "/logs/access.log";
    const std::size_t logBefore = ReadWholeFile(logPath).value_or("").size();  // earlier runs' lines stay
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string url = base_ + "/files/update.bin?kept=" + std::to_string(n);
        EXPECT_TRUE(DownloadFile(client, url, url, folder.Path() + "kept.bin", 0));
    }
    // "<connection> <its requests so far> "<request>" <status> <bytes>", ours among other tests' lines.
    std::istringstream log(ReadWholeFile(logPath).value_or("").substr(logBefore));
    std::vector<std::string> connections;
    std::string counts;
    for (std::string line; std::getline(log, line);) {
        if (line.find("?kept=") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string connection, count;
        fields >> connection >> count;
        connections.push_back(connection);
        counts += count;
        EXPECT_NE(line.find("\" 200"), std::string::npos) << line;
    }
    EXPECT_EQ(counts, "12312312");
    ASSERT_EQ(connections.size(), 8u);
    for (std::size_t i : {1, 2, 4, 5, 7}) EXPECT_EQ(connections[i], connections[i - 1]) << i;
    EXPECT_NE(connections[3], connections[2]);
    EXPECT_NE(connections[6], connections[5]);
}

TEST_F(NginxDownload, FetchesThroughARealProxy) {
    const std::optional<std::string> proxyPort = ReadWholeFile(dir_ + "/proxy_port");
    ASSERT_TRUE(proxyPort);
    client.ProxyParams.ProxyServer = "127.0.0.1";
    client.ProxyParams.ProxyPort = std::stoi(*proxyPort);
    const std::string file = folder.Path() + "proxied.bin";
    EXPECT_TRUE(DownloadFile(client, base_ + "/moved", base_ + "/missing.bin", file, 0));
    EXPECT_TRUE(ReadWholeFile(file + ".tmp") == ReadWholeFile(served_));
    // The proxy saw the requests in absolute form, the redirect's destination among them.
    const std::string log = ReadWholeFile(dir_ + "/logs/tinyproxy.log").value_or("");
    EXPECT_NE(log.find("GET " + base_ + "/files/update.bin"), std::string::npos) << log;
}

}  // namespace
}  // namespace quillmar::testing
