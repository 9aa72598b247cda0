#ifndef QUILLMAR_UPDATE_PROGRESS_HAND_OFF_H
#define QUILLMAR_UPDATE_PROGRESS_HAND_OFF_H

#include <atomic>
#include <cstdint>
#include <optional>

namespace quillmar {

// Carries the per-file figures from the worker to the window's thread without
// making the worker wait or call into the window system: the worker leaves its
// latest figure in a slot, and the window's thread takes it on a short timer
// and also before it handles a finished-file report. A figure in the slot can
// thus never be overtaken by the worker's synchronous report, as a figure
// posted in a message of its own would be (sent messages are handled before
// posted ones). Figures that come faster than the window takes them merge into
// the latest, so the bars are drawn a few dozen times a second at most, however
// fast the body comes.
class ProgressHandOff {
  public:
    // Worker thread: hands figure over unless it equals the one handed over last.
    void Offer(std::int64_t figure) {
        // The bar already shows (or is about to show) this figure.
        if (lastOffered_ == figure) return;
        lastOffered_ = figure;
        ++handOffs_;
        slot_.store(figure);
    }
    // The window's thread: the figure waiting in the slot, if any.
    std::optional<std::int64_t> Take() {
        const std::int64_t figure = slot_.exchange(kEmpty);
        if (figure == kEmpty) return std::nullopt;
        return figure;
    }

    // How many figures the worker has handed over; read once it has ended.
    std::uint64_t HandOffs() const { return handOffs_; }

  private:
    static constexpr std::int64_t kEmpty = -1;  // figures are never negative

    std::atomic<std::int64_t> slot_{kEmpty};
    // The worker's own.
    std::optional<std::int64_t> lastOffered_;
    std::uint64_t handOffs_ = 0;
};

}  // namespace quillmar

#endif
