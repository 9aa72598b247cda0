#ifndef QUILLMAR_WINDOW_CONTROLS_PLACEMENT_H
#define QUILLMAR_WINDOW_CONTROLS_PLACEMENT_H

// Where the controls of a form end up: scaled from the design density, and
// laid along the edges of the client area by their alignment.

#include <windows.h>

#include <span>

#include "window_controls/control.h"
#include "window_controls/layout.h"

namespace quillmar {

// Design pixels times numerator / denominator, rounded to the nearest pixel.
struct Scaling {
    int numerator = 1;
    int denominator = 1;

    int operator()(int pixels) const { return MulDiv(pixels, numerator, denominator); }
    // The edges are scaled, not the extents, so that controls that touch at
    // the design density still touch.
    Bounds operator()(Bounds b) const {
        const int left = (*this)(b.left), top = (*this)(b.top);
        return {left, top, (*this)(b.left + b.width) - left, (*this)(b.top + b.height) - top};
    }
};

// Controls aligned to the top take strips off the top of the client area, in
// their order, then those aligned to the bottom, the left and the right take
// theirs off what is left; their own width (left, right) or height (top,
// bottom) is kept. Controls without alignment keep their bounds.
void AlignControls(int clientWidth, int clientHeight, std::span<const layout::Align> aligns,
                   std::span<Bounds> bounds);

}  // namespace quillmar

#endif
