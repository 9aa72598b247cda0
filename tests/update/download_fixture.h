/*
 * Runs DownloadFile against a scripted server and lets tests check the requests made and the bytes
 * left on disk. A test first routes canned replies, then calls Download, then reads Requests or
 * SideFileBytes. Paths without a host become server URLs, and redirects go through idhtpRedirect
 * as the client's handler.
 */
#ifndef QUILLMAR_TESTS_UPDATE_DOWNLOAD_FIXTURE_H
#define QUILLMAR_TESTS_UPDATE_DOWNLOAD_FIXTURE_H

// The per-file download against the scripted server, in a folder of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/scripted_server.h"
#include "tests/support/temp_folder.h"
#include "update/download_file.h"

namespace quillmar::testing {

// The window's request settings, and its redirect handler.
class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() {
        // These globals outlive a test, so each one starts by resetting them.
        RedirectUrl.clear();
        DownloadTotalSize = 0;
        client.Request.UserAgent = "Mozilla/3.0 (Quillmar Update)";
        client.Request.Accept = "text/html, */*";
        client.OnRedirect = [](http::HttpClient& sender, std::string& dest,
                               std::int32_t& numRedirect, bool& handled, std::string& method) {
            idhtpRedirect(sender, dest, numRedirect, handled, method);
        };
        file = folder.Path() + "file.bin";
    }

    bool Download(const std::string& path, const std::string& fallbackPath) {
        return DownloadFile(client, server->Url(path), server->Url(fallbackPath), file, 0);
    }

    // "HEAD /a", "GET /b", ... in the order the server got them.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        // Cuts the protocol version: "HEAD /a HTTP/1.1" becomes "HEAD /a".
        for (const std::string& line : server->RequestLines())
            lines.push_back(line.substr(0, line.rfind(' ')));
        return lines;
    }

    // The placeholder tells an absent side file from an empty one.
    std::string SideFileBytes() const { return ReadWholeFile(file + ".tmp").value_or("<missing>"); }

    // Members are destroyed in reverse order, so the client goes before the server and the folder
    // last.
    TempFolder folder;
    std::unique_ptr<ScriptedServer> server = std::make_unique<ScriptedServer>();
    http::HttpClient client;
    std::string file;
};

// The length is not checked against the body: Length(3) announces three bytes and sends none, as a
// HEAD reply does.
inline Reply Length(std::int64_t length, const std::string& body = "") {
    return Canned("200 OK", "Content-Length: " + std::to_string(length) + "\r\n", body);
}

inline Reply Redirect(const std::string& location) {
    return Canned("302 Found", "Location: " + location + "\r\nContent-Length: 0\r\n");
}

inline const Reply kNotFound = Canned("404 Not Found", "Content-Length: 9\r\n", "not found");

}  // namespace quillmar::testing

#endif
