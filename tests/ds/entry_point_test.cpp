// A TWAIN 2 source manager (TWAINDSM) hands a DF_DS2 source its entry
// point with DAT_ENTRYPOINT before MSG_OPENDS; every notification of the
// session must go through it. Managers that send none (Wine's twain_32, the
// old TWAIN_32.DLL) are reached through TWAIN_32.DLL as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/settings_fixture.h"

namespace {

const char twoPageJob[] =
    "[Job]\r\nStartAtOnce=1\r\nPages=2\r\n"
    "[Page1]\r\nWidth=40\r\nHeight=30\r\n[Page2]\r\nWidth=48\r\nHeight=30\r\n";

class EntryPointTest : public EngineSessionTest {
protected:
    bool PumpUntilNotified(TW_UINT16 MSG, int count)
    {
        return PumpUntil(ds, [&] { return CountNotifications(dsm, MSG) >= count; });
    }
    TW_UINT16 EntryPointCall(TW_UINT16 MSG, TW_MEMREF data)
    {
        return CallSource(ds, DG_CONTROL, DAT_ENTRYPOINT, MSG, data);
    }
    // One page natively and DAT_PENDINGXFERS / MSG_ENDXFER; the Count, or
    // -1 when a step failed.
    int TakePage()
    {
        TW_HANDLE dib = nullptr;
        if (CallSource(ds, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib) != TWRC_XFERDONE)
            return -1;
        GlobalFree(dib);
        TW_PENDINGXFERS pending = {0xFFFF, 0};
        if (CallSource(ds, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
            return -1;
        return pending.Count;
    }
    // A session opened afresh without an entry point: its job is announced
    // through TWAIN_32.DLL alone.
    void ExpectANewSessionNotifiesThroughTwain32()
    {
        dsm.reset();
        WriteJobFile(twoPageJob);
        ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
        EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY, false), 1);
        EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY, true), 0);
    }
    void ExpectFromSourceToApplication(const DsmCall& call)
    {
        EXPECT_EQ(call.origin.Id, ds.source.Id);
        EXPECT_STREQ(call.origin.ProductName, ds.source.ProductName);
        EXPECT_EQ(call.destination.Id, ds.app.Id);
        EXPECT_STREQ(call.destination.ProductName, ds.app.ProductName);
        EXPECT_EQ(call.data, nullptr);
    }
};

TEST_F(EntryPointTest, TheSourceDeclaresItselfATwainTwoSource)
{
    TW_IDENTITY identity = {};
    ASSERT_EQ(ds.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.SupportedGroups, static_cast<TW_UINT32>(DG_CONTROL | DG_IMAGE | DF_DS2));
}

// A whole job and the engine's close: every notification through the entry
// handed over, none through TWAIN_32.DLL.
TEST_F(EntryPointTest, AJobNotifiesOnlyThroughTheHandedOverEntry)
{
    WriteJobFile(twoPageJob);
    ASSERT_EQ(OpenSourceAsTwain2(ds, dsm), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
    EXPECT_EQ(TakePage(), 1);
    EXPECT_EQ(TakePage(), 0);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);

    // A second job in the same session, ended by the engine's dialog closing.
    WriteJobFile(twoPageJob);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 2));
    PostMessageA(FindEngineDialog(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntilNotified(MSG_CLOSEDSREQ, 1));
    PumpFor(ds, 100);

    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY, true), 2);
    EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ, true), 1);
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY, false), 0);
    EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ, false), 0);
    for (const DsmCall& call : Notifications(dsm, MSG_XFERREADY))
        ExpectFromSourceToApplication(call);
    ExpectFromSourceToApplication(Notifications(dsm, MSG_CLOSEDSREQ)[0]);
}

// The entry point belongs to the session: after MSG_CLOSEDS, and after an
// open that failed, a session opened without one goes through TWAIN_32.DLL.
TEST_F(EntryPointTest, ASessionWithoutEntryPointUsesTwain32Again)
{
    const struct {
        const char* name;
        void (*handOverAndEnd)(DsSession& ds, const FakeDsm& dsm);
    } cases[] = {
        {"closed",
         [](DsSession& ds, const FakeDsm& dsm) {
             ASSERT_EQ(OpenSourceAsTwain2(ds, dsm), TWRC_SUCCESS);
             ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
         }},
        {"open refused",
         [](DsSession& ds, const FakeDsm& dsm) {
             ASSERT_EQ(SetEntryPoint(ds, dsm), TWRC_SUCCESS);
             ASSERT_EQ(CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr),
                       TWRC_FAILURE);
             EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.handOverAndEnd(ds, dsm);
        ExpectANewSessionNotifiesThroughTwain32();
        ASSERT_EQ(Disable(), TWRC_SUCCESS);
        ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
    }
}

TEST_F(EntryPointTest, AnEntryPointIsCheckedBeforeItIsKept)
{
    TW_ENTRYPOINT good = {};
    dsm.entryPoint(&good);
    const struct {
        const char* name;
        TW_UINT16 MSG;
        TW_UINT32 size;
        bool nullEntry;
        bool nullData;
        TW_UINT16 conditionCode;
    } cases[] = {
        {"no record", MSG_SET, 24, false, true, TWCC_BADVALUE},
        {"size 0", MSG_SET, 0, false, false, TWCC_BADVALUE},
        {"size 20", MSG_SET, 20, false, false, TWCC_BADVALUE},
        {"size 28", MSG_SET, 28, false, false, TWCC_BADVALUE},
        {"no DSM_Entry", MSG_SET, 24, true, false, TWCC_BADVALUE},
        {"MSG_GET", MSG_GET, 24, false, false, TWCC_BADPROTOCOL},
        {"MSG_RESET", MSG_RESET, 24, false, false, TWCC_BADPROTOCOL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TW_ENTRYPOINT entryPoint = good;
        entryPoint.Size = c.size;
        if (c.nullEntry)
            entryPoint.DSM_Entry = nullptr;
        EXPECT_EQ(EntryPointCall(c.MSG, c.nullData ? nullptr : &entryPoint), TWRC_FAILURE);
        EXPECT_EQ(ReadConditionCode(ds), c.conditionCode);
    }
    // None of them was kept: a session opened after them uses TWAIN_32.DLL.
    WriteJobFile(twoPageJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    // Once open, the session's entry point is not replaced.
    TW_ENTRYPOINT late = good;
    EXPECT_EQ(EntryPointCall(MSG_SET, &late), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY, false), 1);
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY, true), 0);
}

// A TWAIN 2 manager calls the application back inside the source's own
// DAT_NULL call. This application disables and closes the source right
// there, on the close request; the source must come through it.
DsSession* callbackSource = nullptr;
std::vector<TW_UINT16> callbackResults;

void CloseInsideTheCallback(const DsmCall* call)
{
    if (callbackSource == nullptr || !call->viaEntryPoint || call->MSG != MSG_CLOSEDSREQ)
        return;
    TW_USERINTERFACE userInterface = {};
    callbackResults.push_back(CallSource(*callbackSource, DG_CONTROL, DAT_USERINTERFACE,
                                         MSG_DISABLEDS, &userInterface));
    callbackResults.push_back(CloseSource(*callbackSource));
}

TEST_F(EntryPointTest, AnApplicationMayCloseTheSourceInsideItsCallback)
{
    WriteJobFile(twoPageJob);
    callbackSource = &ds;
    callbackResults.clear();
    dsm.setHook(CloseInsideTheCallback);
    ASSERT_EQ(OpenSourceAsTwain2(ds, dsm), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
    PostMessageA(FindEngineDialog(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntilNotified(MSG_CLOSEDSREQ, 1));
    PumpFor(ds, 100);
    dsm.setHook(nullptr);
    callbackSource = nullptr;

    ASSERT_EQ(callbackResults, std::vector<TW_UINT16>({TWRC_SUCCESS, TWRC_SUCCESS}));
    EXPECT_EQ(FindMessageWindow(), nullptr);
    EXPECT_EQ(GetModuleHandleA("Zt5309UIDL.dll"), nullptr);
    // Closed: it opens again, and the new session has no entry point.
    ExpectANewSessionNotifiesThroughTwain32();
}

} // namespace
