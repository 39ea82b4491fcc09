// Container builders: block sizes, item encodings and ownership of the
// blocks handed to the application.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "caps/containers.h"
#include "support/cap_bytes.h"

namespace {

// Calls each container builder with a record that still holds an old handle, then reads the
// resulting block back byte by byte. SetUp plants the old handle, Block checks the new one and
// copies its contents, and TearDown frees both. Expected bytes are put together with Half for
// 16-bit fields and Word for 32-bit ones. The builders replace the handle without freeing the old
// block, and the new block belongs to whoever holds the record.
class CapsBuilders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What an application may leave in the record before asking.
        previous = GlobalAlloc(GMEM_MOVEABLE, 16);
        capability.Cap = ICAP_XRESOLUTION;
        capability.ConType = TWON_DONTCARE16;
        capability.hContainer = previous;
    }
    void TearDown() override
    {
        // After a failed build the handle is null, and a test may have put the old handle back.
        // Both cases are skipped here so that the old block is freed just once, below.
        if (capability.hContainer != nullptr && capability.hContainer != previous)
            GlobalFree(capability.hContainer);
        GlobalFree(previous);
    }

    // The block as the application sees it: checks it is a new, moveable,
    // unlocked block and that the old handle was left alone.
    std::string Block()
    {
        HGLOBAL block = capability.hContainer;
        EXPECT_NE(block, nullptr);
        EXPECT_NE(block, previous);
        // Returns early so that a missing or old block is not locked. An ASSERT macro cannot be
        // used here because it needs a function returning void.
        if (block == nullptr || block == previous)
            return std::string();
        // A lock count of zero shows that the builder released its own lock before handing the
        // block over.
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
        // GlobalFlags reports GMEM_INVALID_HANDLE for a freed handle, so this catches a builder
        // that frees what the application left in the record.
        EXPECT_EQ(GlobalFlags(previous) & GMEM_INVALID_HANDLE, 0u);
        EXPECT_EQ(GlobalSize(previous), 16u);
        const char* bytes = static_cast<const char*>(GlobalLock(block));
        EXPECT_NE(static_cast<const void*>(bytes), static_cast<const void*>(block))
            << "a moveable block's handle is not its address";
        // Copies the whole block, slack included. The block itself stays in the record, and the
        // test or TearDown still has to free it.
        std::string copy(bytes, GlobalSize(block));
        GlobalUnlock(block);
        return copy;
    }

    TW_CAPABILITY capability = {};
    HGLOBAL previous = nullptr;
};

TEST_F(CapsBuilders, OneValueZeroExtendsScalarsAndSizesTheBlockByItemType)
{
    const TW_INT8 int8 = -2;
    const TW_UINT16 uint16 = 2;
    const TW_INT16 minusOne = -1;
    const TW_UINT16 boolTrue = 1;
    const TW_UINT32 ops = 0x1F;
    const TW_INT32 int32 = -5;
    const float fix = 8.5f;
    struct Case {
        TW_UINT16 type;
        const void* value;
        size_t blockSize;
        TW_UINT32 item;
    };
    // Block size is the 6-byte one-value header plus the item size: 6 + 1 = 7 for TWTY_INT8, 6 + 4
    // = 10 for TWTY_FIX32. Negative small types are widened with zeros, so the INT8 value -2 is
    // stored as 0x000000FE and not 0xFFFFFFFE.
    const Case cases[] = {
        {TWTY_INT8, &int8, 7, 0x000000FE},
        {TWTY_UINT16, &uint16, 8, 2},
        {TWTY_INT16, &minusOne, 8, 0x0000FFFF},
        {TWTY_BOOL, &boolTrue, 8, 1},
        {TWTY_UINT32, &ops, 10, 0x1F},
        {TWTY_INT32, &int32, 10, 0xFFFFFFFB},
        {TWTY_FIX32, &fix, 10, Fix(8, 0x8000)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(BuildOneValue(&capability, c.type, c.value), TWCC_SUCCESS) << c.type;
        EXPECT_EQ(capability.ConType, TWON_ONEVALUE);
        std::string block = Block();
        ASSERT_EQ(block.size(), c.blockSize) << c.type;
        EXPECT_EQ(block.substr(0, 6), Half(c.type) + Word(c.item)) << c.type;
        GlobalFree(capability.hContainer);
        // Puts the old handle back so that the next type also starts from a record with a leftover
        // in it.
        capability.hContainer = previous;
    }
}

TEST_F(CapsBuilders, OneValueFrameTurnsTopLeftIntoLeftTop)
{
    const FrameValue frame = {0.25f, 0.5f, 8.5f, 11.0f};   // top, left, right, bottom
    ASSERT_EQ(BuildOneValue(&capability, TWTY_FRAME, &frame), TWCC_SUCCESS);
    std::string block = Block();
    ASSERT_EQ(block.size(), 22u);
    // The stored frame begins with top, the container's with left, so 0.5 comes out before 0.25.
    // The 18 bytes compared are the type and four fixed-point edges; the block has 6 + 16 = 22.
    EXPECT_EQ(block.substr(0, 18), Half(TWTY_FRAME) + Word(Fix(0, 0x8000)) + Word(Fix(0, 0x4000))
                                       + Word(Fix(8, 0x8000)) + Word(Fix(11)));
}

TEST_F(CapsBuilders, OneValueStringCarriesAllStoredBytes)
{
    TW_STR32 stored = {};
    strcpy(stored, "ORDERED");
    ASSERT_EQ(BuildOneValue(&capability, TWTY_STR32, stored), TWCC_SUCCESS);
    std::string block = Block();
    ASSERT_EQ(block.size(), 40u);
    // All 34 stored bytes follow the 2-byte type, padding zeros included, which makes 36 of the
    // block's 40 bytes.
    EXPECT_EQ(block.substr(0, 36), Half(TWTY_STR32) + Padded("ORDERED", 34));
}

TEST_F(CapsBuilders, EnumerationListsItemsWithoutGaps)
{
    const TW_UINT16 mechs[] = {0, 2};
    ASSERT_EQ(BuildEnumeration(&capability, TWTY_UINT16, 2, 1, 0, mechs), TWCC_SUCCESS);
    EXPECT_EQ(capability.ConType, TWON_ENUMERATION);
    std::string block = Block();
    // 14 bytes of header, two 2-byte items and one byte more give 19. That last byte is not
    // compared.
    ASSERT_EQ(block.size(), 19u);
    EXPECT_EQ(block.substr(0, 18),
              Half(TWTY_UINT16) + Word(2) + Word(1) + Word(0) + Half(0) + Half(2));

    // The freed handle stays in the record until the next build overwrites it, so the builder must
    // not read or free it.
    GlobalFree(capability.hContainer);
    const float resolutions[] = {200.0f, 300.0f, -1000.0f};
    // The current index 3 lies past the last of three items, and is written as given: the builder
    // does not check indices against the count.
    ASSERT_EQ(BuildEnumeration(&capability, TWTY_FIX32, 3, 3, 1, resolutions), TWCC_SUCCESS);
    block = Block();
    ASSERT_EQ(block.size(), 27u);
    EXPECT_EQ(block.substr(0, 26), Half(TWTY_FIX32) + Word(3) + Word(3) + Word(1) + Word(Fix(200))
                                       + Word(Fix(300)) + Word(Fix(-1000, 1)));
}

TEST_F(CapsBuilders, EnumerationStringSlotsCarryAtMostThirtyTwoCharacters)
{
    TW_STR32 stored[2] = {};
    strcpy(stored[0], "FLOYD/STEINBURG");
    memset(stored[1], 'x', 33);   // one character more than a list item carries
    ASSERT_EQ(BuildEnumeration(&capability, TWTY_STR32, 2, 0, 0, stored), TWCC_SUCCESS);
    std::string block = Block();
    ASSERT_EQ(block.size(), 83u);
    EXPECT_EQ(block.substr(0, 14), Half(TWTY_STR32) + Word(2) + Word(0) + Word(0));
    EXPECT_EQ(block.substr(14, 34), Padded("FLOYD/STEINBURG", 34));
    // The second slot starts at 14 + 34 = 48. Of its 33 characters 32 are kept and the last two
    // bytes are zero, unlike the one-value form, which copies all the stored bytes.
    EXPECT_EQ(block.substr(48, 34), std::string(32, 'x') + std::string(2, '\0'));
}

TEST_F(CapsBuilders, ArrayOfFortyOneIdsTakesEightyNineBytes)
{
    TW_UINT16 ids[41];
    for (int i = 0; i < 41; ++i)
        ids[i] = static_cast<TW_UINT16>(0x1000 + i);
    ASSERT_EQ(BuildArray(&capability, TWTY_UINT16, 41, ids), TWCC_SUCCESS);
    EXPECT_EQ(capability.ConType, TWON_ARRAY);
    std::string block = Block();
    // 6 bytes of header, 41 * 2 = 82 bytes of items and one byte more.
    ASSERT_EQ(block.size(), 89u);
    EXPECT_EQ(block.substr(0, 6), Half(TWTY_UINT16) + Word(41));
    EXPECT_EQ(block.substr(6, 82), std::string(reinterpret_cast<const char*>(ids), 82));
}

TEST_F(CapsBuilders, ArrayOfFramesUsesSixteenByteSlots)
{
    // Four different edges in the first frame make a swap visible: top 1 and left 2 must come out
    // as 2, 1, 3, 4.
    const FrameValue frames[] = {{1.0f, 2.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 8.5f, 11.0f}};
    ASSERT_EQ(BuildArray(&capability, TWTY_FRAME, 2, frames), TWCC_SUCCESS);
    std::string block = Block();
    ASSERT_EQ(block.size(), 39u);
    EXPECT_EQ(block.substr(6, 32), Word(Fix(2)) + Word(Fix(1)) + Word(Fix(3)) + Word(Fix(4))
                                       + Word(Fix(0)) + Word(Fix(0)) + Word(Fix(8, 0x8000))
                                       + Word(Fix(11)));
}

TEST_F(CapsBuilders, RangeWritesFiveWordsInTwentyTwoBytes)
{
    // Minimum, maximum, step, default and current, in the order the container stores them. The
    // current value 128 is not on a step of 1000 from -1000 and is still written unchanged.
    const float contrast[] = {-1000.0f, 1000.0f, 1000.0f, 0.0f, 128.0f};
    ASSERT_EQ(BuildRange(&capability, TWTY_FIX32, &contrast[0], &contrast[1], &contrast[2],
                         &contrast[3], &contrast[4]),
              TWCC_SUCCESS);
    EXPECT_EQ(capability.ConType, TWON_RANGE);
    std::string block = Block();
    ASSERT_EQ(block.size(), 22u);
    EXPECT_EQ(block, Half(TWTY_FIX32) + Word(Fix(-1000, 1)) + Word(Fix(1000)) + Word(Fix(1000))
                         + Word(Fix(0)) + Word(Fix(128)));

    GlobalFree(capability.hContainer);
    const TW_INT16 counts[] = {-1, 10, 1, 5, 7};
    ASSERT_EQ(BuildRange(&capability, TWTY_INT16, &counts[0], &counts[1], &counts[2], &counts[3],
                         &counts[4]),
              TWCC_SUCCESS);
    // Each 16-bit value takes a full 32-bit field, widened with zeros as in a one-value container,
    // so -1 becomes 0x0000FFFF.
    EXPECT_EQ(Block(), Half(TWTY_INT16) + Word(0x0000FFFF) + Word(10) + Word(1) + Word(5) + Word(7));
}

TEST_F(CapsBuilders, ListTooLargeToAllocateGivesLowMemoryAndNullHandle)
{
    // There is one real item behind the huge counts, so the builder has to give up before it
    // copies anything.
    const TW_UINT16 items[1] = {0};
    struct Case {
        TW_UINT16 type;
        TW_UINT32 numItems;
    };
    const Case cases[] = {
        {TWTY_UINT16, 0x7FFFFFF0},   // nearly 4 GB: more than a 32-bit process has
        {TWTY_STR255, 0x7FFFFFFF},   // beyond the address space altogether
    };
    for (const Case& c : cases) {
        // The old handle is put back before each call, so a null afterwards was written by the
        // builder and is not left from the call before.
        capability.hContainer = previous;
        EXPECT_EQ(BuildArray(&capability, c.type, c.numItems, items), TWCC_LOWMEMORY);
        EXPECT_EQ(capability.hContainer, nullptr);
        capability.hContainer = previous;
        EXPECT_EQ(BuildEnumeration(&capability, c.type, c.numItems, 0, 0, items), TWCC_LOWMEMORY);
        EXPECT_EQ(capability.hContainer, nullptr);
    }
    EXPECT_EQ(GlobalSize(previous), 16u);
}

TEST_F(CapsBuilders, BlockThatCannotBeLockedIsFreedAndNotHandedOver)
{
    // A moveable block of size zero is allocated but can never be locked.
    EXPECT_EQ(NewLockedContainer(&capability, TWON_ONEVALUE, 0), nullptr);
    EXPECT_EQ(capability.hContainer, nullptr);

    // On success the block comes back locked once, and the caller has to unlock it when the
    // contents are written.
    void* block = NewLockedContainer(&capability, TWON_RANGE, sizeof(TW_RANGE));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(capability.ConType, TWON_RANGE);
    EXPECT_EQ(GlobalFlags(capability.hContainer) & GMEM_LOCKCOUNT, 1u);
    GlobalUnlock(capability.hContainer);
}

} // namespace
