// libFuzzer target: the reply head parser and the chunked decoder on arbitrary
// bytes, fed in pieces as a connection delivers them. The first byte picks the
// piece size, and whether the rest is a chunked body as received or a body that
// is encoded here and must come back out of the decoder unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/chunked_decoder.h"
#include "http/reply_parser.h"
#include "tests/support/fuzz_check.h"

namespace {

using quillmar::http::ChunkedDecoder;
using quillmar::http::FindHeadEnd;
using quillmar::http::kParseError;
using quillmar::http::kParseNeedMore;
using quillmar::http::ParseReplyHead;
using quillmar::http::ReplyHead;

bool Inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

void CheckHead(std::string_view input, std::size_t step) {
    ReplyHead head;
    const long whole = ParseReplyHead(input.data(), input.size(), head);
    Check(whole == kParseError || whole == kParseNeedMore ||
          (whole > 0 && static_cast<std::size_t>(whole) <= input.size()));

    // The client looks for the head's end as bytes arrive, a piece at a time:
    // that must find the same end as one look at everything.
    const std::size_t end = FindHeadEnd(input.data(), input.size(), 0);
    std::size_t found = 0;
    for (std::size_t have = 0; have < input.size() && found == 0;) {
        const std::size_t from = have;
        have = std::min(input.size(), have + step);
        found = FindHeadEnd(input.data(), have, from);
    }
    Check(found == end);
    if (whole <= 0) return;
    Check(static_cast<std::size_t>(whole) == end);

    Check(head.status >= 100 && head.status <= 999);
    Check(Inside(head.statusLine, input) && !HasLineBreak(head.statusLine));
    for (const auto& field : head.headers) {
        Check(!field.name.empty() && Inside(field.name, input) && Inside(field.value, input));
        Check(field.name.find_first_of(": \t\r\n") == std::string_view::npos);
        Check(!HasLineBreak(field.value));
        Check(field.value.empty() || (field.value.front() != ' ' && field.value.back() != ' '));
    }
    // A head cut short anywhere is incomplete, never wrong and never whole.
    ReplyHead part;
    for (std::size_t cut :
         {static_cast<std::size_t>(whole) - 1, static_cast<std::size_t>(whole) / 2})
        Check(ParseReplyHead(input.data(), cut, part) == kParseNeedMore);
}

// Runs the decoder over input in pieces of step bytes; the body it gives and
// whether it ended. leftover: the bytes after the end of the body.
struct Decoded {
    std::string body;
    ChunkedDecoder::Kind last = ChunkedDecoder::Kind::NeedMore;
    std::size_t leftover = 0;
};

Decoded Decode(std::string_view input, std::size_t step) {
    ChunkedDecoder decoder;
    Decoded out;
    std::string pending;
    std::size_t fed = 0;
    for (;;) {
        if (pending.empty()) {
            if (fed == input.size()) break;
            const std::size_t n = std::min(input.size() - fed, step);
            pending.assign(input.data() + fed, n);
            fed += n;
        }
        const auto s = decoder.Next(pending.data(), pending.size());
        out.last = s.kind;
        Check(s.consumed <= pending.size());
        if (s.kind == ChunkedDecoder::Kind::Error) break;
        if (s.kind == ChunkedDecoder::Kind::Done) {
            out.leftover = pending.size() - s.consumed + (input.size() - fed);
            break;
        }
        // A step that uses nothing of what it was given would make the caller spin.
        Check(s.consumed > 0);
        if (s.kind == ChunkedDecoder::Kind::Data) {
            Check(s.size > 0 && s.size == s.consumed && s.data == pending.data());
            out.body.append(s.data, s.size);
        }
        pending.erase(0, s.consumed);
    }
    return out;
}

// A small deterministic generator, so that the encoding follows from the input.
struct Choices {
    std::uint32_t state;
    std::uint32_t Next(std::uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

std::string Hex(std::size_t value, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return out;
}

// Encodes body in chunks of varied sizes, hex case, extensions, line ends and
// trailers, with more bytes after it; the decoder must give back body exactly.
void CheckRoundTrip(std::string_view body, std::uint32_t seed, std::size_t step) {
    Choices choose{seed};
    const char* const lineEnd = choose.Next(4) == 0 ? "\n" : "\r\n";
    std::string wire;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t n = std::min<std::size_t>(body.size() - at, 1 + choose.Next(64));
        wire += std::string(choose.Next(3), '0') + Hex(n, choose.Next(2) == 0);
        if (choose.Next(4) == 0) wire += ";name=\"value\"";
        wire += lineEnd;
        wire.append(body.substr(at, n));
        wire += lineEnd;
        at += n;
    }
    wire += "0";
    wire += lineEnd;
    if (choose.Next(2) == 0) wire += std::string("Trailer: x") + lineEnd;
    wire += lineEnd;
    const std::string after = "HTTP/1.1 200 OK";
    wire += after;

    const Decoded decoded = Decode(wire, step);
    Check(decoded.last == ChunkedDecoder::Kind::Done);
    Check(decoded.body == body);
    Check(decoded.leftover == after.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t step = 1 + data[0] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 0x80) {
        CheckRoundTrip(input.substr(1), data[1], step);
        return 0;
    }
    CheckHead(input, step);
    const Decoded decoded = Decode(input, step);
    Check(decoded.body.size() <= input.size());
    return 0;
}
