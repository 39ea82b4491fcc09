// PumpMessages: every waiting message of the thread is dispatched, an empty
// queue returns at once, and a quit request survives for the caller's loop.
#include <gtest/gtest.h>

#include "engine/message_window.h"
#include "support/counting_window.h"

namespace {

// Runs the message pump against two real windows of the test's thread, with dispatchedAppMessages
// counting what reaches them. SetUp creates the windows first and then empties the queue without
// dispatching, so each test starts with nothing waiting and a count of zero. PumpMessages must
// return false when the queue has run empty and true when it met a quit request.
class EnginePumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (HWND& window : windows) {
            window = CreateCountingWindow();
            ASSERT_NE(window, nullptr);
        }
        dispatchedAppMessages = 0;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override
    {
        for (HWND window : windows)
            DestroyWindow(window);
    }
    HWND windows[2] = {};
};

TEST_F(EnginePumpTest, DispatchesWhatWaitsForEveryWindowThenReturns)
{
    DWORD start = GetTickCount();
    EXPECT_FALSE(PumpMessages());
    // Unsigned subtraction keeps the elapsed time right even if the tick count wraps.
    EXPECT_LT(GetTickCount() - start, 400u);
    EXPECT_EQ(dispatchedAppMessages, 0);

    PostMessageA(windows[0], WM_APP, 0, 0);
    PostMessageA(windows[1], WM_APP, 0, 0);
    PostMessageA(windows[0], WM_APP, 0, 0);
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(dispatchedAppMessages, 3);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(EnginePumpTest, QuitRequestIsLeftForTheCallersLoop)
{
    PostMessageA(windows[0], WM_APP, 0, 0);
    PostMessageA(windows[1], WM_APP, 0, 0);
    // Windows delivers WM_QUIT only after the posted messages, so both of those are dispatched
    // before the pump meets it.
    PostQuitMessage(7);
    EXPECT_TRUE(PumpMessages());
    EXPECT_EQ(dispatchedAppMessages, 2);
    MSG message = {};
    // Removing the quit request also keeps it out of the next test's queue.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
}

} // namespace
