#ifndef QUILLMAR_WIN32_UNIQUE_HANDLE_H
#define QUILLMAR_WIN32_UNIQUE_HANDLE_H

// The owners of the system's objects: each holds one and releases it on every
// way out, exceptions included. One shape for all of them; what differs is how
// an object is released and which values mean "none".
#include <windows.h>

#include <utility>

namespace quillmar {

template <typename Traits>
class UniqueObject {
  public:
    using Type = typename Traits::Type;

    UniqueObject() = default;
    explicit UniqueObject(Type object) : object_(object) {}
    UniqueObject(const UniqueObject&) = delete;
    UniqueObject& operator=(const UniqueObject&) = delete;
    UniqueObject(UniqueObject&& other) noexcept : object_(other.release()) {}
    UniqueObject& operator=(UniqueObject&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueObject() { reset(); }

    Type get() const { return object_; }
    explicit operator bool() const { return Traits::Owns(object_); }
    // Hands the object over without releasing it.
    Type release() { return std::exchange(object_, Type{}); }
    void reset(Type object = Type{}) {
        if (*this) Traits::Release(object_);
        object_ = object;
    }

  private:
    Type object_{};
};

// A kernel handle (file, thread, process, event). Both null and
// INVALID_HANDLE_VALUE mean "nothing owned", as the API uses either.
struct KernelHandleTraits {
    using Type = HANDLE;
    static bool Owns(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) { CloseHandle(h); }
};
using UniqueHandle = UniqueObject<KernelHandleTraits>;

// A GDI object made by this program (brush, font, bitmap); deselect it from
// every device context before it goes.
template <typename Object>
struct GdiObjectTraits {
    using Type = Object;
    static bool Owns(Object o) { return o != nullptr; }
    static void Release(Object o) { DeleteObject(o); }
};
using UniqueBrush = UniqueObject<GdiObjectTraits<HBRUSH>>;
using UniqueFont = UniqueObject<GdiObjectTraits<HFONT>>;
using UniqueBitmap = UniqueObject<GdiObjectTraits<HBITMAP>>;

// A memory device context of this program (CreateCompatibleDC).
struct MemoryDcTraits {
    using Type = HDC;
    static bool Owns(HDC dc) { return dc != nullptr; }
    static void Release(HDC dc) { DeleteDC(dc); }
};
using UniqueMemoryDc = UniqueObject<MemoryDcTraits>;

}  // namespace quillmar

#endif
