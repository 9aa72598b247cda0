#ifndef QUILLMAR_HTTP_OUTPUT_STREAM_H
#define QUILLMAR_HTTP_OUTPUT_STREAM_H

#include <cstddef>

namespace quillmar::http {

// Where a GET body goes, block by block. Write throws on failure.
class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual void Write(const char* data, std::size_t size) = 0;
};

}  // namespace quillmar::http

#endif
