/*
 * Lays controls along the edges of a client area by shrinking one rectangle of free space. Each
 * pass serves one edge and visits the controls in order, so earlier strips limit the room of later
 * ones. Results overwrite the incoming bounds.
 */
#include "window_controls/placement.h"

namespace quillmar {

void AlignControls(int clientWidth, int clientHeight, std::span<const layout::Align> aligns,
                   std::span<Bounds> bounds) {
    using layout::Align;
    RECT left = {0, 0, clientWidth, clientHeight};  // what is not taken yet
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right}) {
        // Entries without a partner in the shorter span are ignored.
        for (size_t i = 0; i < aligns.size() && i < bounds.size(); ++i) {
            if (aligns[i] != pass) continue;
            Bounds& b = bounds[i];
            switch (pass) {
                case Align::Top:
                    b = {left.left, left.top, left.right - left.left, b.height};
                    left.top += b.height;
                    break;
                case Align::Bottom:
                    // In a free area from 0 to 300, a 40-pixel strip starts at 260, which becomes
                    // the new bottom.
                    b = {left.left, left.bottom - b.height, left.right - left.left, b.height};
                    left.bottom -= b.height;
                    break;
                case Align::Left:
                    b = {left.left, left.top, b.width, left.bottom - left.top};
                    left.left += b.width;
                    break;
                case Align::Right:
                    b = {left.right - b.width, left.top, b.width, left.bottom - left.top};
                    left.right -= b.width;
                    break;
                case Align::None:
                    break;
            }
        }
    }
}

}  // namespace quillmar
