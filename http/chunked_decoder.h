#ifndef QUILLMAR_HTTP_CHUNKED_DECODER_H
#define QUILLMAR_HTTP_CHUNKED_DECODER_H

#include <cstddef>
#include <cstdint>

namespace quillmar::http {

// Removes the chunked transfer coding, fed whatever bytes have arrived. Chunk
// extensions are skipped and trailers read and dropped, both within bounds.
class ChunkedDecoder {
  public:
    enum class Kind { NeedMore, Data, Done, Error };
    struct Step {
        Kind kind = Kind::NeedMore;
        std::size_t consumed = 0;    // bytes of the input used up by this step
        const char* data = nullptr;  // Data: body bytes, inside the input
        std::size_t size = 0;
        bool chunkStart = false;  // Data: the first bytes of a new chunk
    };

    // One step over input[0, size). Call again with the bytes not consumed
    // (NeedMore may still have consumed some: then the rest is what comes next).
    // After Done, the bytes left over belong to whatever follows the body.
    Step Next(const char* input, std::size_t size);

    static constexpr std::size_t kMaxSizeLine = 4096;
    static constexpr std::size_t kMaxTrailers = 64 * 1024;

  private:
    enum class State {
        Size,
        Extension,
        SizeLf,
        Data,
        DataCr,
        DataLf,
        Trailer,
        TrailerLf,
        Done,
        Failed
    };

    Step Fail();
    // A size line has ended: its data follows, or the trailers after the last chunk.
    void EndSizeLine();
    // A chunk's data and its line end are done: the next size line begins.
    void StartSizeLine();

    State state_ = State::Size;
    std::uint64_t remaining_ = 0;
    std::size_t lineLength_ = 0;
    std::size_t trailerBytes_ = 0;
    bool haveDigit_ = false;
    bool chunkStarted_ = false;
    bool trailerLineEmpty_ = true;
};

}  // namespace quillmar::http

#endif
