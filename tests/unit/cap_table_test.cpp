// The capability table: built only for scanner type 4, emptied at close,
// values kept across both.
#include <gtest/gtest.h>

#include <string.h>

#include "caps/cap_table.h"
#include "caps/image_values.h"
#include "core/source_context.h"

namespace {

// Exercises the capability table through its life cycle: sourceContext.scannerType decides whether
// BuildCaps fills it, FindCap looks records up by identifier and FreeCaps clears them. The
// expected slot order is written out here so that a moved record shows up by slot. The table and
// the values its records point to are shared by the whole process, so tests that build a table
// free it again and put back the values they changed.
const TW_UINT16 slotOrder[supportedCapCount] = {
    CAP_SUPPORTEDCAPS, CAP_FEEDERENABLED, ICAP_PIXELFLAVOR, ICAP_XFERMECH,
    ICAP_PLANARCHUNKY, ICAP_COMPRESSION, ICAP_MINIMUMWIDTH, ICAP_MINIMUMHEIGHT,
    ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT, ICAP_UNITS, CAP_DEVICEONLINE,
    CAP_AUTOFEED, CAP_FEEDERLOADED, CAP_AUTOSCAN, ICAP_AUTOBRIGHT,
    ICAP_BRIGHTNESS, ICAP_CONTRAST, ICAP_HIGHLIGHT, ICAP_ORIENTATION,
    ICAP_SHADOW, ICAP_XSCALING, ICAP_YSCALING, 0x9000,
    ICAP_PIXELTYPE, ICAP_BITDEPTHREDUCTION, ICAP_BITORDER, ICAP_THRESHOLD,
    ICAP_HALFTONES, ICAP_FRAMES, ICAP_MAXFRAMES, ICAP_SUPPORTEDSIZES,
    ICAP_XNATIVERESOLUTION, ICAP_YNATIVERESOLUTION, ICAP_XRESOLUTION, ICAP_YRESOLUTION,
    CAP_XFERCOUNT, ICAP_IMAGEFILEFORMAT, ICAP_UNDEFINEDIMAGESIZE, CAP_INDICATORS,
    CAP_UICONTROLLABLE,
};

// Compares the record's bytes with an all-zero one, so a single leftover pointer or count makes a
// slot count as used.
bool SlotIsEmpty(const CapabilityRecord& record)
{
    static const CapabilityRecord empty = {};
    return memcmp(&record, &empty, sizeof(empty)) == 0;
}

TEST(CapTable, BuildsFortyOneRecordsInSlotOrderForScannerTypeFour)
{
    sourceContext.scannerType = 4;
    BuildCaps();
    for (int slot = 0; slot < supportedCapCount; ++slot)
        EXPECT_EQ(capabilityTable[slot].capId, slotOrder[slot]) << "slot " << slot + 1;
    EXPECT_TRUE(SlotIsEmpty(capabilityTable[supportedCapCount]));
    // The bit depth is advertised at ids[24] below but has no record, while 0x9000 has a record
    // and is not advertised. That is how both counts come to 41.
    EXPECT_EQ(FindCap(ICAP_BITDEPTH), nullptr);

    const CapabilityRecord* supported = FindCap(CAP_SUPPORTEDCAPS);
    ASSERT_NE(supported, nullptr);
    EXPECT_EQ(supported->allowedCount, 41);
    EXPECT_EQ(supported->valueContainer, TWON_ARRAY);
    const TW_UINT16* ids = static_cast<const TW_UINT16*>(supported->allowedValues);
    EXPECT_EQ(ids[24], ICAP_BITDEPTH);
    for (int i = 0; i < 41; ++i)
        EXPECT_NE(ids[i], 0x9000);
    FreeCaps();
}

TEST(CapTable, OtherScannerTypesGetAnEmptyTable)
{
    for (TW_INT32 type : {-1, 0, 1, 2, 5}) {
        sourceContext.scannerType = type;
        BuildCaps();
        for (const CapabilityRecord& record : capabilityTable)
            EXPECT_TRUE(SlotIsEmpty(record)) << "type " << type;
    }
}

TEST(CapTable, FreeEmptiesEverySlotAndKeepsValues)
{
    sourceContext.scannerType = 4;
    BuildCaps();
    // This pointer is used again after FreeCaps and a rebuild, so the value's storage has to
    // outlive the record that pointed to it.
    TW_UINT16* mech = static_cast<TW_UINT16*>(FindCap(ICAP_XFERMECH)->currentValues);
    *mech = TWSX_NATIVE;
    FreeCaps();
    for (const CapabilityRecord& record : capabilityTable)
        EXPECT_TRUE(SlotIsEmpty(record));
    EXPECT_EQ(FindCap(ICAP_XFERMECH), nullptr);
    BuildCaps();
    // The write that follows puts back memory transfer, so native transfer does not leak into
    // later tests.
    EXPECT_EQ(*static_cast<TW_UINT16*>(FindCap(ICAP_XFERMECH)->currentValues), TWSX_NATIVE);
    *mech = TWSX_MEMORY;
    FreeCaps();
}

TEST(CapTable, PairedCapabilitiesShareTheirStorage)
{
    sourceContext.scannerType = 4;
    BuildCaps();
    // These compare addresses, not contents: two separate copies holding equal numbers would fail.
    EXPECT_EQ(FindCap(ICAP_XRESOLUTION)->currentValues, FindCap(ICAP_YRESOLUTION)->currentValues);
    EXPECT_EQ(FindCap(ICAP_XRESOLUTION)->allowedValues, FindCap(ICAP_YRESOLUTION)->allowedValues);
    EXPECT_EQ(FindCap(ICAP_XSCALING)->defaultValues, FindCap(ICAP_YSCALING)->defaultValues);
    SetCurrentXResolution(96.0f);
    EXPECT_EQ(*static_cast<float*>(FindCap(ICAP_YRESOLUTION)->currentValues), 96.0f);
    SetCurrentPixelType(TWPT_RGB);
    EXPECT_EQ(*static_cast<TW_UINT16*>(FindCap(ICAP_PIXELTYPE)->currentValues), TWPT_RGB);
    // Black and white at 300 dpi is what the image value tests expect to find.
    SetCurrentPixelType(TWPT_BW);
    SetCurrentXResolution(300.0f);
    FreeCaps();
}

TEST(CapTable, ItemSizesFollowTheInternalForms)
{
    struct Case {
        TW_UINT16 type;
        size_t size;
    };
    // Sizes are those of the stored form: a TWTY_FIX32 is held as a 4-byte float and a frame as
    // four of them, 16 bytes.
    const Case cases[] = {{TWTY_INT8, 1}, {TWTY_UINT8, 1}, {TWTY_INT16, 2}, {TWTY_UINT16, 2},
                          {TWTY_BOOL, 2}, {TWTY_INT32, 4}, {TWTY_UINT32, 4}, {TWTY_FIX32, 4},
                          {TWTY_FRAME, 16}, {TWTY_STR32, 34}, {TWTY_STR64, 66},
                          {TWTY_STR128, 130}, {TWTY_STR255, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(ItemSize(c.type), c.size) << c.type;
}

} // namespace
