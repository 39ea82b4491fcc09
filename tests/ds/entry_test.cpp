// Dispatch, the origin filter, event processing and the condition-code rules.
#include <gtest/gtest.h>

#include "support/ds_harness.h"
#include "support/engine_fixture.h"

namespace {

// Loads the source before each test and unloads it afterwards, so that a condition code or a
// connected application left by one test does not reach the next.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadDataSource(&ds)); }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp has failed, so there may be no entry
        // point to close through. The result of the close is ignored because some tests never open
        // the source.
        if (ds.entry)
            CloseSource(ds);
        UnloadDataSource(&ds);
    }
    DsSession ds;
};

TEST_F(EntryTest, ExportsOnlyDsEntryUnderItsPlainName)
{
    EXPECT_NE(GetProcAddress(ds.module, "DS_Entry"), nullptr);
    // A 32-bit __stdcall function with five stack arguments of 4 bytes each is decorated with @20.
    // Managers look the function up by its plain name, so the decorated one must not be what gets
    // exported.
    EXPECT_EQ(GetProcAddress(ds.module, "DS_Entry@20"), nullptr);
}

TEST_F(EntryTest, UnservedTripletsFailWithBadProtocol)
{
    struct Case {
        TW_UINT32 DG;
        TW_UINT16 DAT;
        TW_UINT16 MSG;
    };
    // Covers a data group, several data types and, in the last two rows, messages refused for data
    // types that do answer MSG_GET. The source is still closed here, so the unserved triplet has
    // to be reported as such and not as a sequence error.
    const Case cases[] = {
        {DG_AUDIO, DAT_NULL, MSG_GET},
        {DG_CONTROL, DAT_PARENT, MSG_OPENDSM},
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET},
        {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET},
        {DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET},
        {DG_CONTROL, DAT_IDENTITY, MSG_RESET},
        {DG_CONTROL, DAT_STATUS, MSG_SET},
    };
    for (const Case& c : cases) {
        // A real buffer keeps the null-data refusal, TWCC_BADVALUE, from being the reason for the
        // failure.
        char data[64] = {};
        EXPECT_EQ(CallSource(ds, c.DG, c.DAT, c.MSG, data), TWRC_FAILURE) << c.DAT;
        // Reading the code also resets it, so each case starts from TWCC_SUCCESS.
        EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL) << c.DAT;
    }
}

TEST_F(EntryTest, ControlFailureSurvivesControlSuccessUntilStatusReadsItOnce)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_UINT32 group = 0;
    // MSG_GETFIRST is not served for DAT_XFERGROUP, which makes it a handy way to leave
    // TWCC_BADPROTOCOL behind.
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_GETFIRST, &group), TWRC_FAILURE);
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SUCCESS);
}

TEST_F(EntryTest, ImageTripletClearsAnEarlierControlFailure)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_UINT32 group = 0;
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_GETFIRST, &group), TWRC_FAILURE);
    char data[64] = {};
    // An image triplet clears the code before it runs, even one it then refuses.
    CallSource(ds, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, data);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);
    CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_GETFIRST, &group);
    EXPECT_EQ(CallSource(ds, DG_AUDIO, DAT_NULL, MSG_GET, data), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);
}

TEST_F(EntryTest, ForeignOriginIsRefusedAndLeavesTheAppsCode)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_UINT32 group = 0;
    CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_GETFIRST, &group);

    TW_IDENTITY other = ds.app;
    // Only the Id differs from the connected application's record, so the Id alone must be enough
    // to refuse the call.
    other.Id = 99;
    TW_STATUS status = {};
    // Were this status call served, it would hand the pending code to a stranger and reset it. The
    // last read, made as the real application, shows that the code is still there.
    EXPECT_EQ(ds.entry(&other, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(ds.entry(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);
}

TEST_F(EntryTest, NullOriginIsServedBeforeAnyApplicationConnects)
{
    TW_IDENTITY identity = {};
    // A non-zero start value proves that the source wrote the 0 expected below.
    identity.Id = 0xDEAD;
    EXPECT_EQ(ds.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.Id, 0u);
}

TEST_F(EntryTest, ProcessEventWithoutEngineIsNotASourceEvent)
{
    MSG message = {};
    TW_EVENT event = {&message, MSG_XFERREADY};
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
    // The group and data type do not fit the message, and the next call passes no data, yet both
    // get TWRC_NOTDSEVENT instead of the TWRC_FAILURE that other triplets get for such mistakes.
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_NULL, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, nullptr), TWRC_NOTDSEVENT);
}

// With the engine's dialog up, an event that carries no message is no
// message for the dialog.
class EntryEngineTest : public EngineSessionTest {};

TEST_F(EntryEngineTest, ProcessEventWithoutAMessageIsNotASourceEvent)
{
    WriteJobFile("[Job]\r\nStartAtOnce=0\r\nPages=1\r\n");
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(TRUE), TWRC_SUCCESS);
    // Without the dialog this would only repeat the case with no engine, so its presence is a
    // precondition of the test.
    ASSERT_NE(FindEngineDialog(), nullptr);
    // The message pointer is null while TWMessage holds a recognisable value, so any write to
    // TWMessage would show.
    TW_EVENT event = {nullptr, MSG_XFERREADY};
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_XFERREADY);
}

TEST_F(EntryTest, NullDataIsRefusedWithBadValue)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    const TW_UINT16 dats[] = {DAT_IDENTITY, DAT_STATUS, DAT_SETUPMEMXFER, DAT_XFERGROUP};
    for (TW_UINT16 dat : dats) {
        EXPECT_EQ(CallSource(ds, DG_CONTROL, dat, MSG_GET, nullptr), TWRC_FAILURE) << dat;
        // For DAT_STATUS only the return code is checked, since the condition code is itself read
        // through that triplet.
        if (dat != DAT_STATUS) {
            EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE) << dat;
        }
    }
}

} // namespace
