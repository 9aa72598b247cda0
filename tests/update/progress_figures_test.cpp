#include "update/progress_figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmar {
namespace {

TEST(PerFileFigure, IsTheCountInPercentOfTheLengthTruncatedAndExact) {
    struct Row {
        std::int32_t count, total;
        std::optional<std::int64_t> figure;
        std::uint16_t percent;  // what the per-file bar then holds
    };
    const std::int32_t kMax = 2147483647;
    const Row rows[] = {
        {1000, 1000, 100, 100},        // one block of a small file
        {25000000, 30000000, 83, 83},  // 2,500,000,000 does not fit 32 bits
        {30000000, 30000000, 100, 100},
        {1500, 1000, 150, 100},      // a body longer than announced: a full bar
        {32768, 9830400, 0, 0},      // the first of 300 blocks
        {9830399, 9830400, 99, 99},  // one byte short is not 100
        {kMax, kMax, 100, 100},
        {kMax, 1, 214748364700, 100},  // the largest product
        {kMax - 1, kMax, 99, 99},
        {0, 1000, 0, 0},
        {1000, 0, std::nullopt, 0},  // no length known: nothing at all
        {0, 0, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.count) + " of " + std::to_string(row.total));
        const auto figure = PerFileFigure(row.count, row.total);
        EXPECT_EQ(figure, row.figure);
        if (figure) {
            EXPECT_EQ(PerFilePercent(*figure), row.percent);
        }
    }
}

// The overall bar after each finished file of a run of n files.
std::vector<std::uint16_t> OverallSteps(std::int32_t n) {
    std::vector<std::uint16_t> steps;
    for (std::int32_t i = 0; i < n; ++i) steps.push_back(OverallPercent(n, i, i).value_or(9999));
    return steps;
}

TEST(OverallPercent, StepsUpAfterEachFinishedFile) {
    EXPECT_EQ(OverallSteps(1), (std::vector<std::uint16_t>{100}));
    EXPECT_EQ(OverallSteps(3), (std::vector<std::uint16_t>{33, 66, 100}));
    EXPECT_EQ(OverallSteps(7), (std::vector<std::uint16_t>{14, 28, 42, 57, 71, 85, 100}));
    const auto steps = OverallSteps(300);
    EXPECT_EQ(steps[0], 0);
    EXPECT_EQ(steps[1], 0);
    EXPECT_EQ(steps[2], 1);
    EXPECT_EQ(steps[3], 1);
    EXPECT_EQ(steps[149], 50);
    EXPECT_EQ(steps[298], 99);
    EXPECT_EQ(steps[299], 100);
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i], steps[i - 1]) << i;
}

TEST(OverallPercent, AReportThatNamesNoFileOfTheRunChangesNothing) {
    struct Row {
        const char* what;
        std::int32_t files, reported, current;
        std::optional<std::uint16_t> percent;
    };
    const Row rows[] = {
        {"the index equal to the count", 3, 3, 2, std::nullopt},
        {"above it", 3, 4, 2, std::nullopt},
        {"far above it", 3, 2147483647, 2, std::nullopt},
        {"negative: passes, the figure from the current file", 3, -1, 1, 66},
        {"the most negative", 3, -2147483647 - 1, 0, 33},
        {"taken from the current file, not from the report", 4, 0, 1, 50},
        {"no files, a negative index", 0, -1, 0, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(OverallPercent(row.files, row.reported, row.current), row.percent);
    }
}

}  // namespace
}  // namespace quillmar
