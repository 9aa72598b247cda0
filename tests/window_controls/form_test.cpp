#include "window_controls/form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/display_end_requests.h"

namespace quillmar {
namespace {

using Clock = std::chrono::steady_clock;

using testing::AcceptRequestsFromInside;
using testing::DisplayEndRequest;
using testing::kDisplayEndRequests;

// Far above what handling one message takes; a loop that missed the request
// is woken by the watchdog only after it.
constexpr auto kPrompt = std::chrono::seconds(5);
constexpr auto kWatchdog = std::chrono::seconds(15);

// A small white window without components.
constexpr layout::Window kPlainWindow = {
    .name = "test",
    .left = 0,
    .top = 0,
    .caption = "test",
    .clientWidth = 120,
    .clientHeight = 40,
    .color = layout::kWhite,
    .font = {"Tahoma", -11, DEFAULT_CHARSET, layout::kWindowText},
    .onCreate = "",
    .pixelsPerInch = 96,
    .textHeight = 13,
    .components = {},
};

TEST(FormTest, EveryRequestToEndTheDisplayEndsItAtOnce) {
    for (const DisplayEndRequest& way : kDisplayEndRequests) {
        SCOPED_TRACE(way.name);
        Form form(kPlainWindow);
        const HWND window = form.Handle();
        int ends = 0;
        form.SetModalEndHandler([&] { ++ends; });
        AcceptRequestsFromInside(form);

        std::atomic<bool> returned{false};
        Clock::time_point requestedAt{};
        std::thread other([&, formThread = GetCurrentThreadId()] {
            const auto until = Clock::now() + std::chrono::seconds(30);
            while (!IsWindowVisible(window) && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            requestedAt = Clock::now();
            way.ask(window, formThread);
            // A loop that went on waiting is freed by a message of its own.
            const auto wake = Clock::now() + kWatchdog;
            while (!returned.load() && Clock::now() < wake)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!returned.load()) PostMessageA(window, WM_NULL, 0, 0);
        });
        form.ShowModal();
        const auto returnedAt = Clock::now();
        returned.store(true);
        other.join();

        EXPECT_LT(returnedAt - requestedAt, kPrompt);
        EXPECT_TRUE(form.ModalEnded());
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_TRUE(IsWindow(window));  // hidden, not destroyed
        // The quit was taken by the display, not left for the next message box.
        MSG msg;
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    }
}

TEST(FormTest, ACloseOutsideTheDisplayChangesNothing) {
    Form form(kPlainWindow);
    int ends = 0;
    form.SetModalEndHandler([&] { ++ends; });
    SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(form.ModalEnded());
    EXPECT_TRUE(IsWindow(form.Handle()));
}

TEST(FormTest, AWindowThatIsGoneHasNoRectangle) {
    Form form(kPlainWindow);
    form.SetLeft(30);
    form.SetTop(20);
    EXPECT_EQ(form.Left(), 30);
    EXPECT_EQ(form.Width(), 120);
    DestroyWindow(form.Handle());
    EXPECT_EQ(form.Left(), 0);
    EXPECT_EQ(form.Top(), 0);
    EXPECT_EQ(form.Width(), 0);
    EXPECT_EQ(form.Height(), 0);
}

}  // namespace
}  // namespace quillmar
