/*
 * Checks the reply head parser against tables of good and malformed heads. A good head must give
 * its status, status line and headers, and a length that ends where the body begins; a malformed
 * one must give the parse error. Both tests also hand over the shorter prefixes, as a connection
 * might deliver them: a good head then asks for more, and a bad one is never accepted. The
 * separate search for the head's end is held to the same end as the parser.
 */
#include "http/reply_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmar::http {
namespace {

struct GoodCase {
    const char* name;
    std::string head;
    int status;
    const char* statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The expected values fix the rules: blanks and tabs around a value go but a blank inside stays,
// so "b c " gives "b c"; the status line keeps its trailing blank; a bare LF ends a line as CRLF
// does.
std::vector<GoodCase> GoodCases() {
    return {
        {"plain",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A: b c \r\n\r\n",
         200,
         "HTTP/1.1 200 OK",
         {{"Content-Length", "5"}, {"X-A", "b c"}}},
        {"no headers", "HTTP/1.1 204 No Content\r\n\r\n", 204, "HTTP/1.1 204 No Content", {}},
        {"no reason", "HTTP/1.0 404\r\nA:1\r\n\r\n", 404, "HTTP/1.0 404", {{"A", "1"}}},
        {"empty reason",
         "HTTP/1.1 302 \r\nLocation: /x\r\n\r\n",
         302,
         "HTTP/1.1 302 ",
         {{"Location", "/x"}}},
        {"bare LF line ends", "HTTP/1.1 200 OK\nA: 1\n\n", 200, "HTTP/1.1 200 OK", {{"A", "1"}}},
        {"empty value and tabs",
         "HTTP/1.1 200 OK\r\nA:\r\nB:\t x\t\r\n\r\n",
         200,
         "HTTP/1.1 200 OK",
         {{"A", ""}, {"B", "x"}}},
        {"8-bit value",
         "HTTP/1.1 200 \xbf\xa1\r\nA: \xc7\xd1\r\n\r\n",
         200,
         "HTTP/1.1 200 \xbf\xa1",
         {{"A", "\xc7\xd1"}}},
        {"interim", "HTTP/1.1 100 Continue\r\n\r\n", 100, "HTTP/1.1 100 Continue", {}},
    };
}

TEST(ReplyParser, ParsesCompleteHeadsWholeAndByteByByte) {
    for (const GoodCase& c : GoodCases()) {
        SCOPED_TRACE(c.name);
        // The four extra bytes show that the result counts the head alone. The string must outlive
        // the checks below, since the parsed fields point into it.
        const std::string withBody = c.head + "BODY";
        ReplyHead head;
        ASSERT_EQ(ParseReplyHead(withBody.data(), withBody.size(), head),
                  static_cast<long>(c.head.size()));
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.statusLine, c.statusLine);
        ASSERT_EQ(head.headers.size(), c.headers.size());
        for (std::size_t i = 0; i < c.headers.size(); ++i) {
            EXPECT_EQ(head.headers[i].name, c.headers[i].first);
            EXPECT_EQ(head.headers[i].value, c.headers[i].second);
        }
        // Every split short of the end asks for more, and the incremental search finds the end
        // exactly there.
        std::size_t found = 0;
        for (std::size_t size = 0; size < c.head.size(); ++size) {
            ASSERT_EQ(ParseReplyHead(c.head.data(), size, head), kParseNeedMore) << "at " << size;
            // The search resumes where the look one byte shorter left off; size 0 is set apart
            // because size - 1 would wrap around. A result of 0 means no end yet.
            ASSERT_EQ(FindHeadEnd(c.head.data(), size, size == 0 ? 0 : size - 1), 0u)
                << "at " << size;
        }
        found = FindHeadEnd(c.head.data(), c.head.size(), c.head.size() - 1);
        EXPECT_EQ(found, c.head.size());
    }
}

TEST(ReplyParser, RefusesMalformedHeads) {
    const struct {
        const char* name;
        // A std::string carries its own length, which the NUL row needs: 27 bytes with the zero
        // among them, where a C string would stop after "A: x".
        std::string head;
    } cases[] = {
        {"HTTP/0.9 body", "<html>\r\n\r\n"},
        {"HTTP/2 status line", "HTTP/2 200 OK\r\n\r\n"},
        {"two-digit status", "HTTP/1.1 20 OK\r\n\r\n"},
        {"status below 100", "HTTP/1.1 099 X\r\n\r\n"},
        {"letters in status", "HTTP/1.1 2x0 OK\r\n\r\n"},
        {"no blank after status", "HTTP/1.1 200OK\r\n\r\n"},
        {"folded header", "HTTP/1.1 200 OK\r\nA: 1\r\n  continued\r\n\r\n"},
        {"line without colon", "HTTP/1.1 200 OK\r\nnot a header\r\n\r\n"},
        {"empty name", "HTTP/1.1 200 OK\r\n: v\r\n\r\n"},
        {"blank in name", "HTTP/1.1 200 OK\r\nA B: v\r\n\r\n"},
        {"blank before colon", "HTTP/1.1 200 OK\r\nA : v\r\n\r\n"},
        {"NUL in value", std::string("HTTP/1.1 200 OK\r\nA: x\0y\r\n\r\n", 27)},
        {"lone CR in value", "HTTP/1.1 200 OK\r\nA: x\ry\r\n\r\n"},
        {"lone CR in status", "HTTP/1.1 200 O\rK\r\n\r\n"},
        {"control in reason", "HTTP/1.1 200 O\x01K\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyHead head;
        EXPECT_EQ(ParseReplyHead(c.head.data(), c.head.size(), head), kParseError);
        // A split never turns the head into a good one.
        for (std::size_t size = 0; size < c.head.size(); ++size) {
            // The cut may fall before the malformed part shows, so asking for more is as good an
            // answer here as the error.
            const long result = ParseReplyHead(c.head.data(), size, head);
            ASSERT_TRUE(result == kParseNeedMore || result == kParseError) << "at " << size;
        }
    }
}

}  // namespace
}  // namespace quillmar::http
