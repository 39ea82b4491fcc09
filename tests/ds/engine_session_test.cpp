// Enabling and disabling the source through the simulated UI engine.
#include <gtest/gtest.h>

#include <string.h>

#include "support/engine_fixture.h"
#include "support/settings_fixture.h"

namespace {

// Enables, disables and closes the source against the simulated engine and checks what each call
// leaves in the process: the engine library, the source's message window, the engine's dialog, the
// engine's log and the notifications recorded in dsm. The tests prepare a job file or scanner
// settings first, because the enable is what starts the engine on them. Tests that loop keep one
// source open and disable after each successful enable, as a second enable in state 500 is
// refused. The last test follows single window messages through ProcessEvent instead.
const char engineModule[] = "Zt5309UIDL.dll";
const char idleJob[] = "[Job]\r\nStartAtOnce=0\r\nPages=1\r\n";

bool EngineLoaded()
{
    // GetModuleHandleA takes no reference, so asking does not itself keep the library loaded.
    return GetModuleHandleA(engineModule) != nullptr;
}

class EngineEnableTest : public EngineSessionTest {};

TEST_F(EngineEnableTest, EnableAndDisableFollowTheStateRules)
{
    WriteJobFile(idleJob);
    // State 300: refused, nothing started.
    EXPECT_EQ(Enable(), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    EXPECT_FALSE(EngineLoaded());
    EXPECT_EQ(FindMessageWindow(), nullptr);
    EXPECT_EQ(Disable(), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);

    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    EXPECT_EQ(Disable(), TWRC_FAILURE);   // state 400
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    TW_USERINTERFACE userInterface = {TRUE, FALSE, nullptr};
    // An enable would be accepted in state 400, so these two refusals come from the message and
    // from the missing record, not from the state.
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &userInterface),
              TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE);
    EXPECT_FALSE(EngineLoaded());
    EXPECT_EQ(FindMessageWindow(), nullptr);

    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    EXPECT_TRUE(EngineLoaded());
    HWND dialog = FindEngineDialog();
    EXPECT_NE(dialog, nullptr);
    // State 500: a second enable is refused and opens no second dialog.
    EXPECT_EQ(Enable(), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    // Enable() without an argument is logged as "fnOpenUI 0". One such line and no "fnOpenUI 1"
    // show that the refused enable never reached the engine.
    EXPECT_EQ(EngineLogCount("fnOpenUI 0"), 1);
    EXPECT_FALSE(EngineLogHas("fnOpenUI 1"));
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    // The first disable went back to state 400, where another is out of sequence.
    EXPECT_EQ(Disable(), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
}

// Each way the engine cannot be started; none may leave anything behind.
TEST_F(EngineEnableTest, EngineThatCannotStartGivesLowMemoryAndLeavesNothing)
{
    struct Case {
        const char* name;
        void (*prepare)();
        // Whether the start gets as far as fnOpenUI. Only the engine that opens no dialog is
        // loaded and called; the other cases stop before that.
        bool engineCalled;
    };
    const Case cases[] = {
        {"no scanner list", [] { RemoveSettings(); }, false},
        {"settings file missing",
         [] {
             // The standard settings go first, so the new list is found but the file it names is
             // not.
             RemoveSettings();
             WriteScannerList("[Setting]\r\nType=4\r\nDefaultUse=1\r\n[Scanner1]\r\n"
                              "DefFile=absent.ini\r\n");
         },
         false},
        {"no engine library", [] { RemoveEngine(); }, false},
        {"engine opens no dialog", [] { WriteJobFile("[Job]\r\nOpenFails=1\r\n"); }, true},
    };
    // Opened once for all cases: a failed enable has to leave the source in state 400, or the next
    // case would get TWCC_SEQERROR instead of TWCC_LOWMEMORY.
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    for (const Case& c : cases) {
        // Settings and library are put back each round because an earlier case may have removed
        // them; prepare then breaks one thing only.
        WriteStandardSettings(4);
        ASSERT_TRUE(InstallEngine());
        c.prepare();
        dsm.reset();
        EXPECT_EQ(Enable(TRUE), TWRC_FAILURE) << c.name;
        EXPECT_EQ(ReadConditionCode(ds), TWCC_LOWMEMORY) << c.name;
        EXPECT_FALSE(EngineLoaded()) << c.name;
        EXPECT_EQ(FindMessageWindow(), nullptr) << c.name;
        EXPECT_EQ(EngineLogHas("fnOpenUI 1"), c.engineCalled) << c.name;
        // Still open: the refused disable finds no window to report.
        EXPECT_EQ(Disable(), TWRC_FAILURE) << c.name;
        EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR) << c.name;
        EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ), 0) << c.name;
    }
    // The next enable starts everything afresh.
    WriteStandardSettings(4);
    ASSERT_TRUE(InstallEngine());
    // Replaces the job file with OpenFails=1 that the last case left behind.
    WriteJobFile(idleJob);
    EXPECT_EQ(Enable(), TWRC_SUCCESS);
    EXPECT_NE(FindEngineDialog(), nullptr);
}

TEST_F(EngineEnableTest, DialogIsShownForShowUIOrForScannerTypesOneAndTwo)
{
    struct Case {
        int type;
        TW_BOOL showUI;
        bool visible;
    };
    const Case cases[] = {
        {4, FALSE, false}, {4, TRUE, true}, {1, FALSE, true}, {2, FALSE, true}, {2, TRUE, true},
    };
    WriteJobFile(idleJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    // The settings change while the source stays open, so the scanner type has to be picked up at
    // each enable, not at the open.
    for (const Case& c : cases) {
        WriteStandardSettings(c.type);
        ASSERT_EQ(Enable(c.showUI), TWRC_SUCCESS) << c.type;
        HWND dialog = FindEngineDialog();
        ASSERT_NE(dialog, nullptr) << c.type;
        // IsWindowVisible promises only a nonzero value, hence the comparison before it is matched
        // with a bool.
        EXPECT_EQ(IsWindowVisible(dialog) != 0, c.visible) << c.type << " " << c.showUI;
        EXPECT_EQ(Disable(), TWRC_SUCCESS) << c.type;
        EXPECT_EQ(FindEngineDialog(), nullptr) << c.type;
    }
    // The engine is told what the application asked for.
    std::vector<std::string> log = ReadEngineLog();
    std::vector<std::string> opens;
    for (const std::string& line : log) {
        // The log also holds lines such as "IDOK". They are shorter than the 8 characters compared
        // and simply do not match.
        if (line.compare(0, 8, "fnOpenUI") == 0)
            opens.push_back(line);
    }
    // Follows the showUI column (0, 1, 0, 0, 1), not the visible one (0, 1, 1, 1, 1): the dialog
    // forced open for types 1 and 2 is still requested with 0.
    std::vector<std::string> expected = {"fnOpenUI 0", "fnOpenUI 1", "fnOpenUI 0", "fnOpenUI 0",
                                         "fnOpenUI 1"};
    EXPECT_EQ(opens, expected);
}

TEST_F(EngineEnableTest, EnableDisableEnableInOneProcess)
{
    WriteJobFile(idleJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    for (int round = 0; round < 3; ++round) {
        dsm.reset();
        ASSERT_EQ(Enable(), TWRC_SUCCESS) << round;
        EXPECT_TRUE(EngineLoaded()) << round;
        EXPECT_NE(FindMessageWindow(), nullptr) << round;
        EXPECT_NE(FindEngineDialog(), nullptr) << round;

        ASSERT_EQ(Disable(), TWRC_SUCCESS) << round;
        EXPECT_FALSE(EngineLoaded()) << round;
        EXPECT_EQ(FindMessageWindow(), nullptr) << round;
        EXPECT_EQ(FindEngineDialog(), nullptr) << round;
        // The class goes with the window, so a reloaded source registers its own.
        WNDCLASSEXA windowClass = {};
        // GetClassInfoExA needs the structure size filled in beforehand.
        windowClass.cbSize = sizeof(windowClass);
        EXPECT_FALSE(GetClassInfoExA(ds.module, "QLTWAINWSDLG", &windowClass)) << round;
        EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ), 0) << round;
    }
    // One IDOK for each round; dsm.reset() clears the notifications, while the engine's log runs
    // on.
    EXPECT_EQ(EngineLogCount("IDOK"), 3);
}

// An engine that only hides its dialog on IDOK: the source destroys the
// window before it unloads the library that holds its procedure.
TEST_F(EngineEnableTest, DisableLeavesNoEngineWindowBehindTheUnloadedLibrary)
{
    WriteJobFile("[Job]\r\nStartAtOnce=0\r\nPages=1\r\nHideOnIdok=1\r\n");
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(TRUE), TWRC_SUCCESS);
    // The handle is kept from before the disable, so that IsWindow can later tell a destroyed
    // window from a hidden one.
    HWND dialog = FindEngineDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(EngineLogHas("IDOK"));
    EXPECT_FALSE(EngineLoaded());
    EXPECT_FALSE(IsWindow(dialog));
    // A message reaching a leftover window would run a procedure in unloaded code and crash here.
    PumpFor(ds, 100);
}

// A close request after a disable would mean nothing in state 400, and a
// manager would hand it over at the next enable, ending that job at once.
TEST_F(EngineEnableTest, DisableAsksNoCloseAcceptedOrRefused)
{
    WriteJobFile(idleJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Enable(), TWRC_SUCCESS) << round;
        ASSERT_EQ(Disable(), TWRC_SUCCESS) << round;
        EXPECT_EQ(Disable(), TWRC_FAILURE) << round;
        EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR) << round;
    }
    // Gives a posted notification time to arrive before none is expected.
    PumpFor(ds, 100);
    EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ), 0);
    // Two accepted disables, two IDOK: the refused ones did not reach the engine.
    EXPECT_EQ(EngineLogCount("IDOK"), 2);
}

TEST_F(EngineEnableTest, CloseWhileEnabledEndsTheEngineSessionWithoutCloseRequest)
{
    WriteJobFile(idleJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    // Closed straight from state 500, so the close itself has to end the engine session.
    ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
    EXPECT_TRUE(EngineLogHas("IDOK"));
    EXPECT_FALSE(EngineLoaded());
    EXPECT_EQ(FindMessageWindow(), nullptr);
    EXPECT_EQ(FindEngineDialog(), nullptr);
    EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ), 0);

    // Unloaded and loaded again, the source enables with its own window procedure.
    UnloadDataSource(&ds);
    ASSERT_TRUE(LoadDataSource(&ds));
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    ASSERT_TRUE(GetClassInfoExA(ds.module, "QLTWAINWSDLG", &windowClass));
    HMODULE owner = nullptr;
    // Finds the module whose code contains the window procedure, without adding a reference that
    // would need a FreeLibrary. If no module contains it, owner stays null and the comparison
    // fails.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(windowClass.lpfnWndProc), &owner);
    EXPECT_EQ(owner, ds.module);
}

TEST_F(EngineEnableTest, ProcessEventHandsTheDialogItsMessages)
{
    WriteJobFile(idleJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    MSG message = {};
    EXPECT_EQ(ProcessEvent(ds, &message), TWRC_NOTDSEVENT);   // no engine yet

    ASSERT_EQ(Enable(TRUE), TWRC_SUCCESS);
    HWND dialog = FindEngineDialog();
    ASSERT_NE(dialog, nullptr);
    // A message for the dialog is the source's: dispatched to the dialog.
    PostMessageA(dialog, EngineScanMessage, 0, 0);
    // Taken off the queue here, so that ProcessEvent is what delivers it. With StartAtOnce=0, the
    // "Scan" line below can only come from this message.
    ASSERT_TRUE(PeekMessageA(&message, dialog, EngineScanMessage, EngineScanMessage, PM_REMOVE));
    TW_UINT16 twMessage = 0;
    EXPECT_EQ(ProcessEvent(ds, &message, &twMessage), TWRC_DSEVENT);
    EXPECT_EQ(twMessage, MSG_NULL);
    EXPECT_TRUE(EngineLogHas("Scan"));

    // A message for the application's own thread is not.
    PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
    // A thread message has no window handle, so it cannot belong to the dialog.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(ProcessEvent(ds, &message, &twMessage), TWRC_NOTDSEVENT);
    EXPECT_EQ(twMessage, MSG_XFERREADY);   // left as the application set it

    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    // The same message was accepted while the dialog existed; after the disable its handle is
    // stale and must no longer be claimed.
    message.hwnd = dialog;
    message.message = EngineScanMessage;
    EXPECT_EQ(ProcessEvent(ds, &message), TWRC_NOTDSEVENT);
}

} // namespace
