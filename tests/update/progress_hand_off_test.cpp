#include "update/progress_hand_off_win.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillmar {
namespace {

constexpr UINT kNotice = WM_APP + 1;

// A hidden window of this thread that only receives notices.
class NoticeWindow {
  public:
    NoticeWindow()
        : hwnd_(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr)) {}
    ~NoticeWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    HWND Handle() const { return hwnd_; }
    void Destroy() {
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
    // Takes every notice waiting in the queue; how many there were.
    int TakeNotices() const {
        int count = 0;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, kNotice, kNotice, PM_REMOVE)) ++count;
        return count;
    }

  private:
    HWND hwnd_;
};

void OfferOnAnotherThread(ProgressHandOff& handOff, std::int64_t from, std::int64_t to) {
    std::thread worker([&] {
        for (std::int64_t figure = from; figure <= to; ++figure) handOff.Offer(figure);
    });
    worker.join();
}

TEST(ProgressHandOff, OneNoticeOnItsWayAtATimeTheLatestFigureWins) {
    NoticeWindow window;
    ProgressHandOff handOff(window.Handle(), kNotice);
    OfferOnAnotherThread(handOff, 0, 49);
    EXPECT_EQ(window.TakeNotices(), 1);
    EXPECT_EQ(handOff.TakeNotified(), 49);
    EXPECT_EQ(handOff.Take(), std::nullopt);
    // Once the notice has been taken, the next figure posts another.
    OfferOnAnotherThread(handOff, 50, 50);
    EXPECT_EQ(window.TakeNotices(), 1);
    EXPECT_EQ(handOff.TakeNotified(), 50);
    EXPECT_EQ(handOff.HandOffs(), 51u);
}

TEST(ProgressHandOff, TheSameFigureAgainIsNotHandedOver) {
    NoticeWindow window;
    ProgressHandOff handOff(window.Handle(), kNotice);
    for (std::int64_t figure : {7, 7, 7, 8, 8, 7}) handOff.Offer(figure);
    EXPECT_EQ(handOff.HandOffs(), 3u);
    EXPECT_EQ(handOff.Take(), 7);
}

TEST(ProgressHandOff, OnceTheWindowIsGoneFiguresAreDroppedAndEveryOfferStillReturns) {
    NoticeWindow window;
    const HWND gone = window.Handle();
    window.Destroy();
    ProgressHandOff handOff(gone, kNotice);
    OfferOnAnotherThread(handOff, 0, 100);
    EXPECT_EQ(window.TakeNotices(), 0);
}

}  // namespace
}  // namespace quillmar
