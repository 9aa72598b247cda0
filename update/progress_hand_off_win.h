#ifndef QUILLMAR_UPDATE_PROGRESS_HAND_OFF_WIN_H
#define QUILLMAR_UPDATE_PROGRESS_HAND_OFF_WIN_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace quillmar {

// Carries the per-file figures from the worker to the window's thread without
// making the worker wait. The worker leaves its latest figure in a slot and
// posts a notification when none is on its way; the window's thread takes what
// the slot holds when the notification arrives, and also before it handles a
// finished-file report. A figure in the slot can thus never be overtaken by the
// worker's synchronous report, as a figure posted in a message of its own would
// be (sent messages are handled before posted ones). Figures that come faster
// than the window takes them merge into the latest.
class ProgressHandOff {
  public:
    // Notifications go to window as message, with no parameters.
    ProgressHandOff(HWND window, UINT message) : window_(window), message_(message) {}

    // Worker thread: hands figure over unless it equals the one handed over
    // last. Once the window is gone the notification fails and the figure is dropped.
    void Offer(std::int64_t figure);
    // The window's thread: the figure waiting in the slot, if any.
    std::optional<std::int64_t> Take();
    // The window's thread, on the notification: the figure it announced, if any.
    std::optional<std::int64_t> TakeNotified();

    // How many figures the worker has handed over; read once it has ended.
    std::uint64_t HandOffs() const { return handOffs_; }

  private:
    static constexpr std::int64_t kEmpty = -1;  // figures are never negative

    const HWND window_;
    const UINT message_;
    std::atomic<std::int64_t> slot_{kEmpty};
    std::atomic<bool> notified_{false};
    // The worker's own.
    std::optional<std::int64_t> lastOffered_;
    std::uint64_t handOffs_ = 0;
};

}  // namespace quillmar

#endif
