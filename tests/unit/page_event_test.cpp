// The page-arrival event lives as long as the engine session: a disable
// closes it, and so does unloading the library with a session left open.
#include <gtest/gtest.h>

#include "core/source_context.h"
#include "engine/ui_session.h"
#include "support/engine_fixture.h"
#include "support/settings_fixture.h"

// Follows the page-arrival event through the ways a session can end: a disable, the close of the
// source and the unloading of the library. Each test keeps its own copy of the handle, because the
// field in sourceContext is cleared, and then asks Windows whether that handle is still open.
// DllMain is declared here so that the test can call it directly.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

bool HandleIsOpen(HANDLE handle)
{
    DWORD flags = 0;
    // The call fails for a closed handle. Windows may reuse handle values, so the question is only
    // meaningful right after the close.
    return GetHandleInformation(handle, &flags) != FALSE;
}

class PageEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveSettings();
        WriteStandardSettings(4);
        ASSERT_TRUE(InstallEngine());
        WriteJobFile("[Job]\r\nStartAtOnce=0\r\nPages=1\r\n");
        sourceContext.moduleInstance = GetModuleHandleA(nullptr);
        sourceContext.state = StateOpen;
    }
    void TearDown() override
    {
        // This also runs when no session is open, as after the unload test.
        EndEngineSession();
        sourceContext.state = StateClosed;
        RemoveEngine();
        RemoveSettings();
    }
};

TEST_F(PageEventTest, ClosedWhenTheSessionEnds)
{
    TW_USERINTERFACE userInterface = {FALSE, FALSE, nullptr};
    // The second round shows that a session can start again after a disable and gets an open
    // event.
    for (int session = 0; session < 2; ++session) {
        ASSERT_EQ(EnableDS(&userInterface), TWRC_SUCCESS);
        HANDLE event = sourceContext.pageArrivedEvent;
        ASSERT_NE(event, nullptr);
        EXPECT_TRUE(HandleIsOpen(event));

        EXPECT_EQ(DisableDS(), TWRC_SUCCESS);
        EXPECT_EQ(sourceContext.pageArrivedEvent, nullptr);
        EXPECT_FALSE(HandleIsOpen(event)) << session;
    }
    // A session ended by the close of the source, without a disable.
    ASSERT_EQ(EnableDS(&userInterface), TWRC_SUCCESS);
    HANDLE event = sourceContext.pageArrivedEvent;
    EndEngineSession();
    EXPECT_EQ(sourceContext.pageArrivedEvent, nullptr);
    EXPECT_FALSE(HandleIsOpen(event));
}

TEST_F(PageEventTest, ClosedWhenTheLibraryIsUnloaded)
{
    // The event is planted without a session, so only the detach call can close it.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    sourceContext.pageArrivedEvent = event;

    // A null last argument is what Windows passes when a library is unloaded by FreeLibrary, as
    // opposed to the process ending.
    EXPECT_TRUE(DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(sourceContext.pageArrivedEvent, nullptr);
    EXPECT_FALSE(HandleIsOpen(event));
}

} // namespace
