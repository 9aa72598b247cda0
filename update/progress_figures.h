#ifndef QUILLMAR_UPDATE_PROGRESS_FIGURES_H
#define QUILLMAR_UPDATE_PROGRESS_FIGURES_H

// The figures behind the window's two bars, apart from the window itself.
#include <cstdint>
#include <optional>

namespace quillmar {

// The per-file figure of one work event: workCount in percent of totalSize,
// truncated; nothing while no length is known (totalSize 0).
std::optional<std::int64_t> PerFileFigure(std::int32_t workCount, std::int32_t totalSize);

// What the per-file bar shows for a figure: at most 100.
std::uint16_t PerFilePercent(std::int64_t figure);

// The overall bar after the report of a finished file, from the index of the
// file the worker is at; nothing when the report names no file of the run
// (fileCount not greater than reportedIndex).
std::optional<std::uint16_t> OverallPercent(std::int32_t fileCount, std::int32_t reportedIndex,
                                            std::int32_t currentFileIndex);

}  // namespace quillmar

#endif
