#include "update/progress_hand_off_win.h"

namespace quillmar {

void ProgressHandOff::Offer(std::int64_t figure) {
    // The bar already shows (or is about to show) this figure.
    if (lastOffered_ == figure) return;
    lastOffered_ = figure;
    ++handOffs_;
    slot_.store(figure);
    // At most one notification on its way; a failed post (the window gone, or
    // its queue full) lets the next figure try again.
    if (!notified_.exchange(true) && !PostMessageA(window_, message_, 0, 0)) notified_.store(false);
}

std::optional<std::int64_t> ProgressHandOff::Take() {
    const std::int64_t figure = slot_.exchange(kEmpty);
    if (figure == kEmpty) return std::nullopt;
    return figure;
}

std::optional<std::int64_t> ProgressHandOff::TakeNotified() {
    // Cleared before the slot is read: a figure stored after the read then
    // finds no notification on its way and posts one.
    notified_.store(false);
    return Take();
}

}  // namespace quillmar
