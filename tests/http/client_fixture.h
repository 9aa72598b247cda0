#ifndef QUILLMAR_TESTS_HTTP_CLIENT_FIXTURE_H
#define QUILLMAR_TESTS_HTTP_CLIENT_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "tests/support/scripted_server.h"

namespace quillmar::testing {

// Collects a GET body in memory.
class StringStream : public http::OutputStream {
  public:
    void Write(const char* data, std::size_t size) override { bytes.append(data, size); }
    std::string bytes;
};

// A client with the download window's request settings, recording its events,
// and a scripted server for it to talk to. Its time-outs are far longer than a
// busy machine ever keeps a loopback reply waiting; a test of a time-out sets
// a short one of its own.
class ClientTest : public ::testing::Test {
  protected:
    ClientTest() {
        client.ReadTimeout = 20000;
        client.ConnectTimeout = 20000;
        client.Request.UserAgent = "Mozilla/3.0 (Quillmar Update)";
        client.Request.Accept = "text/html, */*";
        client.OnWork = [this](http::HttpClient&, http::WorkMode mode, std::int32_t count) {
            EXPECT_EQ(mode, http::WorkMode::Read);
            work.push_back(count);
        };
        client.OnRedirect = [this](http::HttpClient&, std::string& dest, std::int32_t&,
                                   bool& handled, std::string& method) {
            EXPECT_FALSE(handled);
            redirects.push_back(method + " " + dest);
        };
    }

    std::string Get(const std::string& url) {
        StringStream stream;
        client.Get(url, stream);
        return stream.bytes;
    }

    ScriptedServer server;
    http::HttpClient client;
    std::vector<std::int32_t> work;
    std::vector<std::string> redirects;
};

// Milliseconds that fn took.
template <typename Fn>
long long MillisecondsOf(Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace quillmar::testing

#endif
