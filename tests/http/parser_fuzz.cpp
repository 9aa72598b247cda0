// libFuzzer entry: the reply head parser and the chunked decoder on arbitrary
// bytes. The first byte picks how the input is split, as a connection would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/chunked_decoder.h"
#include "http/reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Pieces are 1 to 16 bytes long: a first byte of 35 gives 1 + 3 = 4.
    const std::size_t step = 1 + data[0] % 16;
    const char* input = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    quillmar::http::ReplyHead head;
    const long whole = quillmar::http::ParseReplyHead(input, length, head);
    // Results of zero or less carry no length; a positive one must not reach past the input.
    if (whole > static_cast<long>(length)) __builtin_trap();
    const std::size_t end = quillmar::http::FindHeadEnd(input, length, 0);
    // For a complete head the parser and the end search must agree on where it stops.
    if (whole > 0 && static_cast<std::size_t>(whole) != end) __builtin_trap();

    quillmar::http::ChunkedDecoder decoder;
    std::string pending;
    std::size_t fed = 0;
    for (;;) {
        if (pending.empty()) {
            if (fed == length) break;
            const std::size_t n = length - fed < step ? length - fed : step;
            pending.assign(input + fed, n);
            fed += n;
        }
        const auto s = decoder.Next(pending.data(), pending.size());
        // Checked before the erase below, which would quietly cut an overlong count down to what
        // is there.
        if (s.consumed > pending.size()) __builtin_trap();
        if (s.kind == quillmar::http::ChunkedDecoder::Kind::Error ||
            s.kind == quillmar::http::ChunkedDecoder::Kind::Done)
            break;
        // What the decoder left unconsumed is offered again before new input is taken.
        pending.erase(0, s.consumed);
    }
    return 0;
}
