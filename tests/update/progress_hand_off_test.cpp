/*
 * Checks ProgressHandOff, a one-figure slot between a worker that calls Offer and a reader that
 * calls Take. A new figure overwrites one still waiting, Take empties the slot, and HandOffs
 * counts the figures that were let through.
 */
#include "update/progress_hand_off.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quillmar {
namespace {

TEST(ProgressHandOff, TheLatestFigureWaitsUntilItIsTaken) {
    ProgressHandOff handOff;
    EXPECT_EQ(handOff.Take(), std::nullopt);
    for (std::int64_t figure = 0; figure <= 49; ++figure) handOff.Offer(figure);
    EXPECT_EQ(handOff.Take(), 49);
    EXPECT_EQ(handOff.Take(), std::nullopt);
    handOff.Offer(150);  // above 100: carried as it is
    EXPECT_EQ(handOff.Take(), 150);
    // 0 to 49 make 50 hand-offs and 150 makes the 51st: overwritten figures count as well.
    EXPECT_EQ(handOff.HandOffs(), 51u);
}

TEST(ProgressHandOff, TheSameFigureAgainIsNotHandedOver) {
    ProgressHandOff handOff;
    for (std::int64_t figure : {7, 7, 7, 8, 8, 7}) handOff.Offer(figure);
    // The first 7, the first 8 and the last 7 differ from the figure before them; the repeats do
    // not count.
    EXPECT_EQ(handOff.HandOffs(), 3u);
    EXPECT_EQ(handOff.Take(), 7);
    handOff.Offer(7);  // taken already, and still the bar's figure
    EXPECT_EQ(handOff.Take(), std::nullopt);
}

TEST(ProgressHandOff, FiguresTakenWhileTheWorkerGoesOnComeInOrderAndEndWithTheLast) {
    ProgressHandOff handOff;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (std::int64_t figure = 0; figure <= 100000; ++figure) handOff.Offer(figure);
        done.store(true);
    });
    std::vector<std::int64_t> taken;
    for (bool last = false; !last;) {
        // The flag is read before Take: once it is true the last Offer has happened, so the final
        // Take cannot miss 100000.
        last = done.load();  // one more look once the worker is through
        if (auto figure = handOff.Take()) taken.push_back(*figure);
    }
    worker.join();
    ASSERT_FALSE(taken.empty());
    for (std::size_t i = 1; i < taken.size(); ++i) ASSERT_LT(taken[i - 1], taken[i]) << i;
    EXPECT_EQ(taken.back(), 100000);
}

}  // namespace
}  // namespace quillmar
