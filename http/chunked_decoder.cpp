// Incremental decoder of the chunked transfer coding.
#include "http/chunked_decoder.h"

#include <algorithm>

namespace quillmar::http {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Failure is final: Next comes back here on each later call. The step reports nothing consumed,
// even when bytes before the bad one were read.
ChunkedDecoder::Step ChunkedDecoder::Fail() {
    state_ = State::Failed;
    Step step;
    step.kind = Kind::Error;
    return step;
}

// A size of 0 marks the last chunk. Clearing chunkStarted_ lets the first data step of a new chunk
// carry chunkStart.
void ChunkedDecoder::EndSizeLine() {
    state_ = remaining_ == 0 ? State::Trailer : State::Data;
    chunkStarted_ = false;
}

// remaining_ needs no reset, because Data is left only once it has counted down to 0.
void ChunkedDecoder::StartSizeLine() {
    state_ = State::Size;
    lineLength_ = 0;
    haveDigit_ = false;
}

ChunkedDecoder::Step ChunkedDecoder::Next(const char* input, std::size_t size) {
    std::size_t i = 0;
    // Done and Failed must be answered even for empty input, so they keep the loop going with no
    // byte left; in the other states i < size guards the read of input[i].
    while (i < size || state_ == State::Done || state_ == State::Failed) {
        if (state_ == State::Done) {
            Step step;
            step.kind = Kind::Done;
            step.consumed = i;
            return step;
        }
        if (state_ == State::Failed) return Fail();
        const char c = input[i];
        switch (state_) {
            case State::Size: {
                // The count runs on into the extension, so the bound holds for both together.
                if (++lineLength_ > kMaxSizeLine) return Fail();
                const int digit = HexValue(c);
                if (digit >= 0) {
                    // A size beyond 60 bits is no size any server means: refuse it before it
                    // overflows.
                    if (remaining_ > (UINT64_MAX >> 8)) return Fail();
                    // Digits come highest first: "1a" gives 1, then 1 * 16 + 10 = 26. The value
                    // lives in the object, so a size cut between two calls goes on where it
                    // stopped.
                    remaining_ = remaining_ * 16 + static_cast<std::uint64_t>(digit);
                    haveDigit_ = true;
                } else if (!haveDigit_) {
                    // Without this, an empty size line would read as 0 and end the body.
                    return Fail();
                } else if (c == ';' || c == ' ' || c == '\t') {
                    state_ = State::Extension;
                } else if (c == '\r') {
                    state_ = State::SizeLf;
                } else if (c == '\n') {
                    EndSizeLine();
                } else {
                    return Fail();
                }
                ++i;
                break;
            }
            case State::Extension:
                if (++lineLength_ > kMaxSizeLine) return Fail();
                if (c == '\n') {
                    EndSizeLine();
                } else if (c == '\r') {
                    state_ = State::SizeLf;
                } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                    return Fail();
                }
                ++i;
                break;
            case State::SizeLf:
                if (c != '\n') return Fail();
                EndSizeLine();
                ++i;
                break;
            case State::Data: {
                // Data comes back as its own step, so the caller sees where chunks begin.
                if (i > 0) {
                    // Kind stays NeedMore although input remains; the next call then starts right
                    // at the data, which is why step.data can be input itself.
                    Step step;
                    step.consumed = i;
                    return step;
                }
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, size - i));
                Step step;
                step.kind = Kind::Data;
                step.consumed = take;
                step.data = input;
                step.size = take;
                // A 5-byte chunk arriving as 3 and 2 bytes gives two steps: the first has
                // chunkStart true and leaves remaining_ at 2, the second has it false and moves on
                // to DataCr.
                step.chunkStart = !chunkStarted_;
                chunkStarted_ = true;
                remaining_ -= take;
                if (remaining_ == 0) state_ = State::DataCr;
                return step;
            }
            case State::DataCr:
                if (c == '\r') {
                    state_ = State::DataLf;
                } else if (c == '\n') {
                    StartSizeLine();
                } else {
                    return Fail();
                }
                ++i;
                break;
            case State::DataLf:
                if (c != '\n') return Fail();
                StartSizeLine();
                ++i;
                break;
            case State::Trailer:
            case State::TrailerLf:
                if (++trailerBytes_ > kMaxTrailers) return Fail();
                if (c == '\n') {
                    // An empty line ends the trailers. The flag starts out true, so a bare line
                    // end right after the last chunk's size line is enough; a line with content
                    // sets it back for the next one.
                    if (trailerLineEmpty_) {
                        state_ = State::Done;
                    } else {
                        trailerLineEmpty_ = true;
                        state_ = State::Trailer;
                    }
                } else if (c == '\r') {
                    state_ = State::TrailerLf;
                } else if (state_ == State::TrailerLf) {
                    return Fail();
                } else {
                    trailerLineEmpty_ = false;
                }
                ++i;
                break;
            case State::Done:
            case State::Failed:
                break;
        }
    }
    Step step;
    step.consumed = i;
    return step;
}

}  // namespace quillmar::http
