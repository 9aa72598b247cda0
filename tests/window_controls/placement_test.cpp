/*
 * Checks the two steps that place controls: AlignControls, which lays strips along the edges of a
 * client area, and Scaling, which converts lengths and rectangles by a ratio.
 */
#include "window_controls/placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmar {

// GoogleTest finds this by argument-dependent lookup and prints the four numbers when a comparison
// fails. Inside the unnamed namespace below it would not be found.
void PrintTo(const Bounds& b, std::ostream* os) {
    *os << "{" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << "}";
}

namespace {

using layout::Align;

TEST(AlignControls, LaysStripsAlongTheEdgesTopAndBottomFirst) {
    struct Case {
        const char* name;
        int clientWidth, clientHeight;
        std::vector<Align> aligns;
        std::vector<Bounds> bounds, expected;
    };
    // Second case: top and bottom take 12 each across the full width of 271, leaving 98 - 24 = 74
    // for the sides; the right strip starts at 271 - 13 = 258. Only a strip's thickness survives
    // from its stored bounds.
    const Case cases[] = {
        {"the download window's frame, as stored",
         220,
         80,
         {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::None},
         {{0, 0, 220, 10}, {0, 70, 220, 10}, {0, 10, 10, 60}, {210, 10, 10, 60}, {15, 33, 190, 15}},
         {{0, 0, 220, 10},
          {0, 70, 220, 10},
          {0, 10, 10, 60},
          {210, 10, 10, 60},
          {15, 33, 190, 15}}},
        {"stored places are only a guess: the edges decide",
         271,
         98,
         {Align::Right, Align::Left, Align::Bottom, Align::Top},
         {{5, 5, 13, 1}, {7, 7, 12, 1}, {0, 0, 1, 12}, {3, 3, 1, 12}},
         {{258, 12, 13, 74}, {0, 12, 12, 74}, {0, 86, 271, 12}, {0, 0, 271, 12}}},
        {"two strips at the top stack in their order",
         100,
         50,
         {Align::Top, Align::Top},
         {{0, 0, 0, 10}, {0, 0, 0, 5}},
         {{0, 0, 100, 10}, {0, 10, 100, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // AlignControls changes the bounds in place, so it works on a copy of the constant case.
        std::vector<Bounds> bounds = c.bounds;
        AlignControls(c.clientWidth, c.clientHeight, c.aligns, bounds);
        EXPECT_EQ(bounds, c.expected);
    }
}

TEST(Scaling, ScalesEdgesSoThatNeighboursStillTouch) {
    const Scaling same;
    EXPECT_EQ(same(Bounds{15, 33, 190, 15}), (Bounds{15, 33, 190, 15}));
    const Scaling larger{16, 13};
    EXPECT_EQ(larger(220), 271);  // 270.8, rounded
    // 0..10 and 10..70 become 0..12 and 12..86: no gap, no overlap.
    const Bounds top = larger(Bounds{0, 0, 220, 10});
    // The height follows from the scaled edges: 86 - 12 = 74.
    const Bounds left = larger(Bounds{0, 10, 10, 60});
    EXPECT_EQ(top.top + top.height, left.top);
    EXPECT_EQ(left, (Bounds{0, 12, 12, 74}));
}

}  // namespace
}  // namespace quillmar
