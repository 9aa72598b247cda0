/*
 * Runs hand-written chunked bodies through ChunkedDecoder and checks the body bytes, where chunks
 * begin, what follows the body, and which framing is refused. The table tests go through Decode,
 * which plays the connection: it hands over small pieces, drops what each step consumed and
 * gathers the results in a Decoded. The last test calls Next directly to look at single steps.
 */
#include "http/chunked_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar::http {
namespace {

struct Decoded {
    bool done = false;
    bool error = false;
    std::vector<std::string> chunks;  // body bytes, split where chunks begin
    std::string rest;                 // bytes after the end of the body
};

// Feeds input in pieces of at most step bytes, as a connection would deliver it.
Decoded Decode(const std::string& input, std::size_t step) {
    Decoded out;
    ChunkedDecoder decoder;
    std::string pending;
    std::size_t fed = 0;
    while (!out.done && !out.error) {
        if (pending.empty()) {
            // Input used up without an end or an error leaves both flags false, so a body cut
            // short differs from either outcome.
            if (fed == input.size()) break;
            const std::size_t n = std::min(step, input.size() - fed);
            pending = input.substr(fed, n);
            fed += n;
        }
        // Bytes a step leaves unconsumed are offered again before new input, so a step that
        // consumed nothing and set no flag would repeat forever.
        const ChunkedDecoder::Step s = decoder.Next(pending.data(), pending.size());
        if (s.kind == ChunkedDecoder::Kind::Error) out.error = true;
        if (s.kind == ChunkedDecoder::Kind::Done) out.done = true;
        if (s.kind == ChunkedDecoder::Kind::Data) {
            // One chunk may come in several Data steps; only chunkStart opens a new string. The
            // empty check keeps back() valid.
            if (s.chunkStart || out.chunks.empty()) out.chunks.emplace_back();
            out.chunks.back().append(s.data, s.size);
        }
        // Comes after the append, since s.data may point into pending.
        pending.erase(0, s.consumed);
    }
    // With pieces of 7, the trailers case ends its body at byte 34 of 38: pending holds "N" and
    // the unfed input "EXT".
    if (out.done) out.rest = pending + input.substr(fed);
    return out;
}

TEST(ChunkedDecoder, DecodesWholeAndInAnySplit) {
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> chunks;
        std::string rest;
    } cases[] = {
        {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", {"hello", " world"}, ""},
        {"hex sizes, leading zeros",
         "00A\r\n0123456789\r\nf\r\n0123456789abcde\r\n0\r\n\r\n",
         {"0123456789", "0123456789abcde"},
         ""},
        {"extensions ignored", "3;name=value;x\r\nabc\r\n0;last\r\n\r\n", {"abc"}, ""},
        {"trailers dropped", "2\r\nhi\r\n0\r\nExpires: never\r\nX: y\r\n\r\nNEXT", {"hi"}, "NEXT"},
        {"bare LF", "2\nhi\n0\n\n", {"hi"}, ""},
        {"empty body", "0\r\n\r\n", {}, ""},
    };
    for (const auto& c : cases) {
        // Pieces of one byte put a call boundary everywhere, even between CR and LF.
        for (std::size_t step : {c.input.size(), std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(step));
            const Decoded d = Decode(c.input, step);
            EXPECT_TRUE(d.done);
            EXPECT_FALSE(d.error);
            EXPECT_EQ(d.chunks, c.chunks);
            EXPECT_EQ(d.rest, c.rest);
        }
    }
}

TEST(ChunkedDecoder, RefusesBadFraming) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"no size", "\r\nabc\r\n0\r\n\r\n"},
        {"bad hex", "1g\r\nx\r\n0\r\n\r\n"},
        {"0x prefix", "0x5\r\nhello\r\n0\r\n\r\n"},
        {"size overflows 64 bits", "10000000000000000\r\n"},
        {"size beyond 60 bits", "1000000000000000\r\n"},
        {"data longer than size", "3\r\nabcd\r\n0\r\n\r\n"},
        {"missing CRLF after data", "3\r\nabc0\r\n\r\n"},
        {"CR without LF after size", "3\rabc\r\n0\r\n\r\n"},
        {"endless size line", "1;" + std::string(ChunkedDecoder::kMaxSizeLine, 'x') + "\r\n"},
        {"endless trailers", "0\r\n" + std::string(ChunkedDecoder::kMaxTrailers + 10, 'x')},
    };
    for (const auto& c : cases) {
        for (std::size_t step : {c.input.size(), std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(step));
            const Decoded d = Decode(c.input, step);
            // Merely waiting for more input would leave error false and fail here.
            EXPECT_TRUE(d.error);
            EXPECT_FALSE(d.done);
        }
    }
}

TEST(ChunkedDecoder, TakesTheLargestSizeItAccepts) {
    // 60 bits of size: accepted, and then it waits for data.
    ChunkedDecoder decoder;
    // Fifteen f digits are 2^60 - 1, one below the size refused above.
    const std::string line = "fffffffffffffff\r\nabc";
    const ChunkedDecoder::Step first = decoder.Next(line.data(), line.size());
    EXPECT_EQ(first.kind, ChunkedDecoder::Kind::NeedMore);
    // Only the size line may be consumed so far, 17 bytes with its CRLF, or the three data bytes
    // would not all be left.
    const ChunkedDecoder::Step data =
        decoder.Next(line.data() + first.consumed, line.size() - first.consumed);
    EXPECT_EQ(data.kind, ChunkedDecoder::Kind::Data);
    EXPECT_EQ(data.size, 3u);
}

}  // namespace
}  // namespace quillmar::http
