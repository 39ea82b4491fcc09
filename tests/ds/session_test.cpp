// Opening, closing and describing the source through DS_Entry.
#include <gtest/gtest.h>

#include <string.h>

#include "support/ds_harness.h"

namespace {

// Tests may end with the source open or closed. TearDown closes it either way and ignores the
// result, since closing a closed source merely fails with a sequence error.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadDataSource(&ds)); }
    void TearDown() override
    {
        CloseSource(ds);
        UnloadDataSource(&ds);
    }
    DsSession ds;
};

TEST_F(SessionTest, OpenStoresTheManagersRecordAndCloseKeepsIt)
{
    TW_IDENTITY before = {};
    // With no application connected a null origin is accepted, so the identity can be read before
    // the open. Its Id is still 0 because no manager has assigned one.
    ASSERT_EQ(ds.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &before), TWRC_SUCCESS);
    EXPECT_EQ(before.Id, 0u);

    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_IDENTITY after = {};
    ASSERT_EQ(CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_GET, &after), TWRC_SUCCESS);
    // The source must return the record it was given at the open byte for byte, not the one it
    // built at load.
    EXPECT_EQ(memcmp(&after, &ds.source, sizeof(after)), 0);

    ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
    TW_IDENTITY closed = {};
    // No application is connected any more: any origin is served.
    ASSERT_EQ(ds.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &closed), TWRC_SUCCESS);
    // Id 2 comes from the record stored at the open. Falling back to the identity built at load
    // would give 0 again.
    EXPECT_EQ(closed.Id, 2u);
}

TEST_F(SessionTest, OpenCloseOpenSucceedsEachTime)
{
    // All rounds run on one load, so a close has to release everything that the next open needs.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(OpenSource(ds), TWRC_SUCCESS) << round;
        EXPECT_EQ(CloseSource(ds), TWRC_SUCCESS) << round;
    }
}

TEST_F(SessionTest, CloseWhileClosedIsASequenceError)
{
    EXPECT_EQ(CloseSource(ds), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SUCCESS);
}

TEST_F(SessionTest, StatusReportsACodeOnceWithReservedZero)
{
    EXPECT_EQ(CloseSource(ds), TWRC_FAILURE);
    // Both fields start as 0xFFFF, so a Reserved of 0 can only have been written by the source.
    TW_STATUS status = {0xFFFF, 0xFFFF};
    ASSERT_EQ(CallSource(ds, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
    EXPECT_EQ(status.Reserved, 0);
}

TEST_F(SessionTest, SetupMemXferAndXferGroupNeedAnOpenSource)
{
    TW_SETUPMEMXFER setup = {};
    // The triplet is served, but only while the source is open, hence a sequence error here and
    // success for the same call after the open.
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    TW_UINT32 group = 0;
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);

    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(CallSource(ds, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    // The smallest buffer is 32 KB. The largest, which is also the preferred one, is 65535 bytes,
    // one short of 64 KB and the highest 16-bit value.
    EXPECT_EQ(setup.MinBufSize, 32768u);
    EXPECT_EQ(setup.MaxBufSize, 65535u);
    EXPECT_EQ(setup.Preferred, 65535u);
    // The sizes can be read but not set, and with the source open the refusal is a protocol error,
    // not a sequence error.
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_SETUPMEMXFER, MSG_SET, &setup), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);
}

TEST_F(SessionTest, XferGroupIsAlwaysImage)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET}) {
        // Starts at 0 in each round, so a value left by the previous message cannot pass for an
        // answer.
        TW_UINT32 group = 0;
        EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_XFERGROUP, msg, &group), TWRC_SUCCESS) << msg;
        EXPECT_EQ(group, DG_IMAGE) << msg;
    }
    // Asking for audio is answered with success but changes nothing: the MSG_GET that follows
    // still reports DG_IMAGE. A caller cannot tell from the return code that its choice was
    // dropped.
    TW_UINT32 audio = DG_AUDIO;
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_SET, &audio), TWRC_SUCCESS);
    TW_UINT32 group = 0;
    CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group);
    EXPECT_EQ(group, DG_IMAGE);
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_XFERGROUP, MSG_GETFIRST, &group), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);
}

TEST_F(SessionTest, OpenWithoutIdentitiesIsRefusedAndLeavesTheSourceClosed)
{
    // An open takes the source's identity as its data, so null is refused as a bad value and no
    // application becomes connected.
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE);
    // The mutex was not kept: a proper open still works.
    EXPECT_EQ(OpenSource(ds), TWRC_SUCCESS);
}

} // namespace
