#include "update/progress_figures.h"

#include <algorithm>

namespace quillmar {

std::optional<std::int64_t> PerFileFigure(std::int32_t workCount, std::int32_t totalSize) {
    // Only a positive length is ever stored; anything else counts as none.
    if (totalSize <= 0) return std::nullopt;
    // In 64 bits: a count near 2^31 times 100 does not fit 32.
    return static_cast<std::int64_t>(workCount) * 100 / totalSize;
}

std::uint16_t PerFilePercent(std::int64_t figure) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(figure, 0, 100));
}

std::optional<std::uint16_t> OverallPercent(std::int32_t fileCount, std::int32_t reportedIndex,
                                            std::int32_t currentFileIndex) {
    // A negative index passes the test; a run without files never divides.
    if (fileCount <= reportedIndex || fileCount <= 0) return std::nullopt;
    return static_cast<std::uint16_t>((static_cast<std::int64_t>(currentFileIndex) + 1) * 100 /
                                      fileCount);
}

}  // namespace quillmar
