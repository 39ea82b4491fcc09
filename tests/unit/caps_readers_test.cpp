// Reading an application's one-value container, and matching values
// against a record's allowed values.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "caps/containers.h"
#include "support/cap_bytes.h"

namespace {

// Builds one-value containers, has ReadOneValue convert each into a buffer, and compares that
// buffer byte for byte with the expected value. Bytes turns an object into a string so that
// container contents, buffers and expectations share one comparable form. ReadInto fills the
// buffer with 0x5A first, so bytes the read leaves alone stay recognisable. The later tests lay a
// CapabilityRecord over a plain array and put the same value to IsAllowedValue and FindItem, which
// must agree: an allowed value has an index from 0 up, a refused one has -1.
std::string Bytes(const void* value, size_t size)
{
    return std::string(static_cast<const char*>(value), size);
}

struct ReadResult {
    bool read;
    std::string bytes;   // the buffer after the read
};

// ReadOneValue gets a bare pointer and no size, so bufferSize must cover the full width written
// for the item type. The block stays the caller's, which still inspects and frees it afterwards.
ReadResult ReadInto(HGLOBAL block, size_t bufferSize)
{
    // The same capability goes with every item type, strings and frames included, so the tests
    // expect the type inside the container to choose the conversion.
    TW_CAPABILITY capability = {ICAP_XRESOLUTION, TWON_ONEVALUE, block};
    std::string buffer(bufferSize, '\x5A');
    bool read = ReadOneValue(&capability, &buffer[0]);
    return {read, buffer};
}


// Item is 32 bits wide even for narrower types, and the bits above the type's width are noise.
// 0xABCD0002 read as TWTY_UINT16 must give 0x0002, and 0x123456FE as TWTY_INT8 must give the
// single byte 0xFE.
TEST(CapsReadOneValue, ScalarsTakeTheLowBytesOfItem)
{
    struct Case {
        TW_UINT16 type;
        TW_UINT32 item;
        size_t width;
        TW_UINT32 expected;
    };
    const Case cases[] = {
        {TWTY_INT8, 0x123456FE, 1, 0xFE},
        {TWTY_UINT8, 0x12345601, 1, 0x01},
        {TWTY_UINT16, 0xABCD0002, 2, 0x0002},
        {TWTY_INT16, 0x0000FFFF, 2, 0xFFFF},
        {TWTY_BOOL, 0x00010001, 2, 0x0001},
        {TWTY_UINT32, 0x89ABCDEF, 4, 0x89ABCDEF},
        {TWTY_INT32, 0xFFFFFFFF, 4, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        HGLOBAL block = MakeOneValue(c.type, Bytes(&c.item, sizeof(c.item)));
        ReadResult result = ReadInto(block, c.width);
        EXPECT_TRUE(result.read) << c.type;
        // Taking the first width bytes of a 32-bit expectation works because Windows is
        // little-endian: 0x0002 is stored as 02 00 00 00, and the first two bytes are compared.
        EXPECT_EQ(result.bytes, Bytes(&c.expected, c.width)) << c.type;
        // The lock count must be read before GlobalFree, after which the handle is no longer
        // valid. A count above zero means a GlobalLock without its GlobalUnlock.
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u) << "left locked";
        GlobalFree(block);
    }
}

// A TW_FIX32 is worth Whole + Frac / 65536, with Whole signed and Frac unsigned. So {8, 0x8000} is
// 8 + 0.5 = 8.5, and {-1, 0x8000} is -1 + 0.5 = -0.5, not -1.5.
TEST(CapsReadOneValue, Fix32BecomesItsFloat)
{
    const TW_FIX32 fixes[] = {{8, 0x8000}, {-1000, 0}, {300, 0}, {-1, 0x8000}};
    const float floats[] = {8.5f, -1000.0f, 300.0f, -0.5f};
    for (int i = 0; i < 4; ++i) {
        HGLOBAL block = MakeOneValue(TWTY_FIX32, Bytes(&fixes[i], sizeof(fixes[i])));
        ReadResult result = ReadInto(block, sizeof(float));
        EXPECT_TRUE(result.read);
        EXPECT_EQ(result.bytes, Bytes(&floats[i], sizeof(float))) << i;
        GlobalFree(block);
    }
}

TEST(CapsReadOneValue, FrameBecomesTopLeftRightBottom)
{
    const TW_FRAME frame = {{1, 0}, {2, 0x8000}, {8, 0x8000}, {11, 0}};   // Left, Top, Right, Bottom
    HGLOBAL block = MakeOneValue(TWTY_FRAME, Bytes(&frame, sizeof(frame)));
    ReadResult result = ReadInto(block, sizeof(FrameValue));
    EXPECT_TRUE(result.read);
    // The first two edges change places: the frame stores Left 1.0 before Top 2.5, while the
    // result starts with the top. Top comes from 2 + 0x8000 / 65536 = 2.5.
    const FrameValue expected = {2.5f, 1.0f, 8.5f, 11.0f};
    EXPECT_EQ(result.bytes, Bytes(&expected, sizeof(expected)));
    GlobalFree(block);
}

TEST(CapsReadOneValue, StringsAreCutAndPaddedWithNul)
{
    // Garbage after the terminator must not reach the stored value.
    char ordered[34];
    memset(ordered, 'q', sizeof(ordered));
    // strcpy writes eight bytes here, terminator included, so bytes 8 to 33 keep their 'q'.
    strcpy(ordered, "ORDERED");
    HGLOBAL block = MakeOneValue(TWTY_STR32, Bytes(ordered, sizeof(ordered)));
    ReadResult result = ReadInto(block, 34);
    EXPECT_TRUE(result.read);
    // Seven letters and 27 NULs make up the full 34 bytes of the stored string.
    EXPECT_EQ(result.bytes, std::string("ORDERED") + std::string(27, '\0'));
    GlobalFree(block);

    // No terminator at all: at most 32 characters are taken.
    const std::string unterminated(34, 'x');
    block = MakeOneValue(TWTY_STR32, Bytes(unterminated.data(), unterminated.size()));
    result = ReadInto(block, 34);
    EXPECT_TRUE(result.read);
    EXPECT_EQ(result.bytes, std::string(32, 'x') + std::string(2, '\0'));
    GlobalFree(block);

    // A block that ends early: nothing past its end is read.
    block = MakeOneValue(TWTY_STR32, Bytes("ABCDE", 5));
    result = ReadInto(block, 34);
    EXPECT_TRUE(result.read);
    EXPECT_EQ(result.bytes, std::string("ABCDE") + std::string(29, '\0'));
    GlobalFree(block);
}

// Each block fails for its own reason, and a failed read must not write even part of a value.
TEST(CapsReadOneValue, UnreadableContainersLeaveTheBufferAsItWas)
{
    const std::string untouched(4, '\x5A');
    const TW_UINT32 item = 7;

    HGLOBAL unknownType = MakeOneValue(99, Bytes(&item, sizeof(item)));
    // The type needs four bytes and the item holds two.
    HGLOBAL shortItem = MakeOneValue(TWTY_UINT32, Bytes(&item, 2));
    // A frame is four TW_FIX32 values, 16 bytes, and only four are supplied.
    HGLOBAL shortFrame = MakeOneValue(TWTY_FRAME, Bytes(&item, sizeof(item)));
    // A moveable block of zero bytes is created as discarded, so GlobalLock returns null for it.
    HGLOBAL unlockable = GlobalAlloc(GMEM_MOVEABLE, 0);
    // One byte cannot hold even the 16-bit item type, so the type must not be read before the size
    // is known.
    HGLOBAL tooShortForItemType = GlobalAlloc(GMEM_MOVEABLE, 1);
    const HGLOBAL blocks[] = {unknownType, shortItem, shortFrame, unlockable,
                              tooShortForItemType, nullptr};
    for (HGLOBAL block : blocks) {
        ReadResult result = ReadInto(block, 4);
        EXPECT_FALSE(result.read);
        EXPECT_EQ(result.bytes, untouched);
        if (block != nullptr)
            GlobalFree(block);
    }
}

class CapsAllowedValues : public ::testing::Test {
protected:
    // The record only points at the values, so the array has to outlive it. All fields not set
    // here are zero.
    CapabilityRecord Record(void* values, TW_INT32 count, TW_UINT16 itemType)
    {
        CapabilityRecord record = {};
        record.capId = ICAP_XRESOLUTION;
        record.itemType = itemType;
        record.allowedCount = count;
        record.allowedValues = values;
        return record;
    }
    float resolutions[4] = {200.0f, 300.0f, 400.0f, 600.0f};
};

TEST_F(CapsAllowedValues, MembershipAndIndexFollowTheStoredOrder)
{
    CapabilityRecord record = Record(resolutions, 4, TWTY_FIX32);
    struct Case {
        float value;
        bool allowed;
        TW_INT32 index;   // -1: not in the list
    };
    // Floats near 300 lie about 0.00003 apart, so 300.0001f is a different number from 300.0f and
    // must miss, however close it is.
    const Case cases[] = {
        {200.0f, true, 0}, {400.0f, true, 2}, {600.0f, true, 3},
        {250.0f, false, -1}, {96.0f, false, -1},
        {300.0001f, false, -1},   // bit patterns, not nearness
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAllowedValue(&record, sizeof(float), &c.value), c.allowed) << c.value;
        EXPECT_EQ(FindItem(record.allowedValues, record.allowedCount, sizeof(float), &c.value),
                  c.index) << c.value;
    }
}

TEST_F(CapsAllowedValues, ZeroAndMinusZeroAreDifferentValues)
{
    float levels[2] = {0.0f, 1.0f};
    CapabilityRecord record = Record(levels, 2, TWTY_FIX32);
    // 0.0f == -0.0f is true in C++, but the sign bit differs, so a comparison of the stored bytes
    // does not match them.
    const float minusZero = -0.0f;
    EXPECT_FALSE(IsAllowedValue(&record, sizeof(float), &minusZero));
    EXPECT_EQ(FindItem(record.allowedValues, record.allowedCount, sizeof(float), &minusZero), -1);
}

TEST_F(CapsAllowedValues, StringsCompareOverTheWholePaddedWidth)
{
    // The zero fill matters: strcpy stops after the terminator, and the rest of each entry takes
    // part in the comparison.
    TW_STR32 halftones[2] = {};
    strcpy(halftones[0], "FLOYD/STEINBURG");
    strcpy(halftones[1], "ORDERED");
    CapabilityRecord record = Record(halftones, 2, TWTY_STR32);
    TW_STR32 ordered = {};
    strcpy(ordered, "ORDERED");
    EXPECT_TRUE(IsAllowedValue(&record, sizeof(TW_STR32), ordered));
    EXPECT_EQ(FindItem(record.allowedValues, record.allowedCount, sizeof(TW_STR32), ordered), 1);
    // Byte 20 lies well past the terminator at byte 7. strcmp would still call the strings equal;
    // the comparison over all 34 bytes does not.
    ordered[20] = 'z';   // padding that is not NUL
    EXPECT_FALSE(IsAllowedValue(&record, sizeof(TW_STR32), ordered));
    EXPECT_EQ(FindItem(record.allowedValues, record.allowedCount, sizeof(TW_STR32), ordered), -1);
}

TEST_F(CapsAllowedValues, EmptyListAllowsNothingAndFindsNothing)
{
    // The pointer is valid and its first entry is the very value asked for, so only the count can
    // cause the miss. A negative count is treated like zero.
    for (TW_INT32 count : {0, -1}) {
        CapabilityRecord record = Record(resolutions, count, TWTY_FIX32);
        EXPECT_FALSE(IsAllowedValue(&record, sizeof(float), &resolutions[0])) << count;
        EXPECT_EQ(FindItem(record.allowedValues, record.allowedCount, sizeof(float), &resolutions[0]),
                           -1) << count;
    }
}

} // namespace
