// The 41 negotiated capabilities and their value storage.
#include "caps/cap_table.h"

#include <string.h>

#include "config/settings_store.h"
#include "core/source_context.h"

// Holds the capabilities an application can negotiate and the storage behind their values.
// BuildCaps copies constant rows into this table, FindCap hands out a writable record from it, and
// the operations in cap_ops.cpp read and change values through the pointers in that record. The
// values live in static variables outside the table, so FreeCaps empties the table without losing
// them, and a later BuildCaps exposes whatever was current before. Until BuildCaps has run for the
// full scanner type, lookups find nothing. ItemSize gives the byte width by which those values are
// copied, compared and stepped through.
CapabilityRecord capabilityTable[capabilityTableSize];

namespace {

// Value storage: initial values at load, never reset by open or close.
TW_UINT16 supportedCaps[supportedCapCount] = {
    CAP_SUPPORTEDCAPS, CAP_FEEDERENABLED, ICAP_XFERMECH, ICAP_PIXELFLAVOR,
    ICAP_PLANARCHUNKY, ICAP_COMPRESSION, ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT,
    ICAP_MINIMUMHEIGHT, ICAP_MINIMUMWIDTH, ICAP_UNITS, CAP_DEVICEONLINE,
    CAP_AUTOSCAN, CAP_AUTOFEED, CAP_FEEDERLOADED, ICAP_AUTOBRIGHT,
    ICAP_BRIGHTNESS, ICAP_CONTRAST, ICAP_HIGHLIGHT, ICAP_ORIENTATION,
    ICAP_SHADOW, ICAP_XSCALING, ICAP_YSCALING, ICAP_PIXELTYPE,
    ICAP_BITDEPTH, ICAP_BITDEPTHREDUCTION, ICAP_BITORDER, ICAP_HALFTONES,
    ICAP_THRESHOLD, ICAP_FRAMES, ICAP_MAXFRAMES, ICAP_SUPPORTEDSIZES,
    ICAP_XNATIVERESOLUTION, ICAP_YNATIVERESOLUTION, ICAP_XRESOLUTION, ICAP_YRESOLUTION,
    CAP_XFERCOUNT, ICAP_IMAGEFILEFORMAT, ICAP_UNDEFINEDIMAGESIZE, CAP_INDICATORS,
    CAP_UICONTROLLABLE,
};

// FALSE is not among the allowed values, yet an application can still set it: SetOneValue also
// accepts a record's default and current values.
TW_UINT16 feederEnabledAllowed[] = {TRUE}, feederEnabledDefault = FALSE, feederEnabledCurrent = FALSE;
TW_UINT16 pixelFlavorAllowed[] = {TWPF_CHOCOLATE, TWPF_VANILLA};
TW_UINT16 pixelFlavorDefault = TWPF_CHOCOLATE, pixelFlavorCurrent = TWPF_CHOCOLATE;
TW_UINT16 xferMechAllowed[] = {TWSX_NATIVE, TWSX_MEMORY};
// The default is the second allowed entry, so a fresh MSG_GET answer lists two items with
// CurrentIndex and DefaultIndex both 1.
TW_UINT16 xferMechDefault = TWSX_MEMORY, xferMechCurrent = TWSX_MEMORY;
TW_UINT16 planarChunkyAllowed[] = {TWPC_CHUNKY, TWPC_PLANAR};
TW_UINT16 planarChunkyDefault = TWPC_CHUNKY, planarChunkyCurrent = TWPC_CHUNKY;
TW_UINT16 compressionAllowed[] = {TWCP_NONE}, compressionDefault = TWCP_NONE, compressionCurrent = TWCP_NONE;
float minimumWidthAllowed[] = {1.0f}, minimumWidthDefault = 1.0f, minimumWidthCurrent = 1.0f;
float minimumHeightAllowed[] = {1.0f}, minimumHeightDefault = 1.0f, minimumHeightCurrent = 1.0f;
float physicalWidthAllowed[] = {8.5f}, physicalWidthDefault = 8.5f, physicalWidthCurrent = 8.5f;
float physicalHeightAllowed[] = {14.0f}, physicalHeightDefault = 14.0f, physicalHeightCurrent = 14.0f;
TW_UINT16 unitsAllowed[] = {TWUN_INCHES}, unitsDefault = TWUN_INCHES, unitsCurrent = TWUN_INCHES;
// Served as a one-value answer, so MSG_GET sends just the current value and never this list. The
// row is read-only as well, which makes CapabilityMsg refuse MSG_SET before CapSet runs.
TW_UINT16 deviceOnlineAllowed[] = {TRUE, FALSE}, deviceOnlineDefault = TRUE, deviceOnlineCurrent = TRUE;
TW_UINT16 autoFeedAllowed[] = {TRUE, FALSE}, autoFeedDefault = FALSE, autoFeedCurrent = FALSE;
TW_UINT16 feederLoadedAllowed[] = {FALSE, TRUE}, feederLoadedDefault = FALSE, feederLoadedCurrent = FALSE;
TW_UINT16 autoScanAllowed[] = {TRUE, FALSE}, autoScanDefault = FALSE, autoScanCurrent = FALSE;
TW_UINT16 autoBrightAllowed[] = {TRUE, FALSE}, autoBrightDefault = FALSE, autoBrightCurrent = FALSE;
// Eight separate levels, although the row answers as a range. MSG_GET sends the first three as
// minimum 0, maximum 1 and step 2. That step is larger than the span of 1, so IsWithinRange
// rejects the triple and a set is matched against the list: 3.0 is accepted, 3.5 is not.
float brightnessAllowed[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
float brightnessDefault = 0.0f, brightnessCurrent = 0.0f;
// Minimum, maximum and step, in the order the range index constants in cap_ops.cpp expect. The
// grid is -1000, 0 and 1000, so the default 0 lies on it, while 500 falls half a step off and is
// refused.
float contrastAllowed[] = {-1000.0f, 1000.0f, 1000.0f}, contrastDefault = 0.0f, contrastCurrent = 0.0f;
// Minimum, maximum and step again: with a step of 1, whole numbers from 0 to 255 pass
// IsWithinRange, which is how the default 128 is accepted without being listed.
float highlightAllowed[] = {0.0f, 255.0f, 1.0f}, highlightDefault = 128.0f, highlightCurrent = 128.0f;
TW_UINT16 orientationAllowed[] = {TWOR_ROT0, TWOR_ROT90, TWOR_ROT180, TWOR_ROT270};
TW_UINT16 orientationDefault = TWOR_ROT0, orientationCurrent = TWOR_ROT0;
float shadowAllowed[] = {0.0f, 255.0f, 1.0f}, shadowDefault = 128.0f, shadowCurrent = 128.0f;
// One set of variables serves both the ICAP_XSCALING and ICAP_YSCALING rows.
float scalingAllowed[] = {100.0f}, scalingDefault = 100.0f, scalingCurrent = 100.0f;
// Belongs to the row with id bitDepthCapBase + TWPT_BW, which answers ICAP_BITDEPTH while the
// pixel type is TWPT_BW. Another pixel type would need its own row and storage, or the lookup in
// CapabilityMsg would find no record.
TW_UINT16 bwBitDepthAllowed[] = {1}, bwBitDepthDefault = 1, bwBitDepthCurrent = 1;
TW_UINT16 pixelTypeAllowed[] = {TWPT_BW}, pixelTypeDefault = TWPT_BW, pixelTypeCurrent = TWPT_BW;
TW_UINT16 bitDepthReductionAllowed[] = {TWBR_THRESHOLD, TWBR_HALFTONE, TWBR_DIFFUSION};
TW_UINT16 bitDepthReductionDefault = TWBR_THRESHOLD, bitDepthReductionCurrent = TWBR_THRESHOLD;
TW_UINT16 bitOrderAllowed[] = {TWBO_MSBFIRST, TWBO_LSBFIRST};
TW_UINT16 bitOrderDefault = TWBO_MSBFIRST, bitOrderCurrent = TWBO_MSBFIRST;
// Only the first three entries form the range answer. The two trailing zeros raise the allowed
// count to 5 but admit nothing new, since 0 is already the minimum.
float thresholdAllowed[] = {0.0f, 255.0f, 1.0f, 0.0f, 0.0f};
float thresholdDefault = 128.0f, thresholdCurrent = 128.0f;
// Compared over the full TW_STR32 width, not up to the terminator. The match works because static
// initialisation fills the rest of each string with zeros and DecodeOneValueItem clears its output
// before copying the text.
TW_STR32 halftonesAllowed[] = {"FLOYD/STEINBURG", "ORDERED"};
TW_STR32 halftonesDefault = "FLOYD/STEINBURG", halftonesCurrent = "FLOYD/STEINBURG";
// The initialisers follow FrameValue's order of top, left, right, bottom, so 8.5 is the right edge
// and 11 the bottom edge.
FrameValue framesAllowed[] = {{0.0f, 0.0f, 8.5f, 11.0f}};
FrameValue framesDefault = {0.0f, 0.0f, 8.5f, 11.0f}, framesCurrent = {0.0f, 0.0f, 8.5f, 11.0f};
TW_UINT16 maxFramesAllowed[] = {1}, maxFramesDefault = 1, maxFramesCurrent = 1;
TW_UINT16 supportedSizesAllowed[] = {TWSS_NONE}, supportedSizesDefault = TWSS_NONE, supportedSizesCurrent = TWSS_NONE;
float xNativeResAllowed[] = {600.0f}, xNativeResDefault = 600.0f, xNativeResCurrent = 600.0f;
float yNativeResAllowed[] = {600.0f}, yNativeResDefault = 600.0f, yNativeResCurrent = 600.0f;
// Shared by the ICAP_XRESOLUTION and ICAP_YRESOLUTION rows, so setting either one changes both.
// The rows answer as enumerations, so no range check applies: 400 can be set, 250 cannot.
float resolutionAllowed[] = {200.0f, 300.0f, 400.0f, 600.0f};
float resolutionDefault = 300.0f, resolutionCurrent = 300.0f;
// The sole accepted count is -1. DecodeOneValueItem keeps the low two bytes of the item, so
// 0x0000FFFF and 0xFFFFFFFF both arrive as -1.
TW_INT16 xferCountAllowed[] = {-1}, xferCountDefault = -1, xferCountCurrent = -1;
TW_UINT16 imageFileFormatAllowed[] = {TWFF_BMP}, imageFileFormatDefault = TWFF_BMP, imageFileFormatCurrent = TWFF_BMP;
TW_UINT16 undefinedSizeAllowed[] = {FALSE, TRUE}, undefinedSizeDefault = FALSE, undefinedSizeCurrent = FALSE;
TW_UINT16 indicatorsAllowed[] = {TRUE, FALSE}, indicatorsDefault = TRUE, indicatorsCurrent = TRUE;
TW_UINT16 uiControllableAllowed[] = {TRUE, FALSE}, uiControllableDefault = TRUE, uiControllableCurrent = TRUE;

// Needs a real array; given a pointer it would divide the wrong size. For brightnessAllowed it
// yields 32 / 4 = 8.
#define COUNT(a) static_cast<TW_INT32>(sizeof(a) / sizeof((a)[0]))
// Fills a CapabilityRecord by position, so the arguments must keep the struct's order, with
// default ahead of current. The get argument picks the container for MSG_GET alone; MSG_GETCURRENT
// and MSG_GETDEFAULT answer with the fixed TWON_ONEVALUE. The record stores addresses, so a set
// writes straight into the static variable.
#define ONE_VALUE_CAP(id, type, get, ops, allowed, def, cur) \
    {id, type, get, TWON_ONEVALUE, ops, COUNT(allowed), allowed, 1, &(def), 1, &(cur)}

// Slots 1 to 41, in slot order; slot 42 stays empty.
const CapabilityRecord capabilityRows[supportedCapCount] = {
    {CAP_SUPPORTEDCAPS, TWTY_UINT16, TWON_ARRAY, TWON_ARRAY, opsReadOnly,
     supportedCapCount, supportedCaps, supportedCapCount, supportedCaps,
     supportedCapCount, supportedCaps},
    ONE_VALUE_CAP(CAP_FEEDERENABLED, TWTY_BOOL, TWON_ONEVALUE, opsAll, feederEnabledAllowed, feederEnabledDefault, feederEnabledCurrent),
    ONE_VALUE_CAP(ICAP_PIXELFLAVOR, TWTY_UINT16, TWON_ENUMERATION, opsAll, pixelFlavorAllowed, pixelFlavorDefault, pixelFlavorCurrent),
    ONE_VALUE_CAP(ICAP_XFERMECH, TWTY_UINT16, TWON_ENUMERATION, opsAll, xferMechAllowed, xferMechDefault, xferMechCurrent),
    ONE_VALUE_CAP(ICAP_PLANARCHUNKY, TWTY_UINT16, TWON_ENUMERATION, opsReadOnly, planarChunkyAllowed, planarChunkyDefault, planarChunkyCurrent),
    ONE_VALUE_CAP(ICAP_COMPRESSION, TWTY_UINT16, TWON_ENUMERATION, opsAll, compressionAllowed, compressionDefault, compressionCurrent),
    ONE_VALUE_CAP(ICAP_MINIMUMWIDTH, TWTY_FIX32, TWON_ONEVALUE, opsReadOnly, minimumWidthAllowed, minimumWidthDefault, minimumWidthCurrent),
    ONE_VALUE_CAP(ICAP_MINIMUMHEIGHT, TWTY_FIX32, TWON_ONEVALUE, opsReadOnly, minimumHeightAllowed, minimumHeightDefault, minimumHeightCurrent),
    ONE_VALUE_CAP(ICAP_PHYSICALWIDTH, TWTY_FIX32, TWON_ONEVALUE, opsReadOnly, physicalWidthAllowed, physicalWidthDefault, physicalWidthCurrent),
    ONE_VALUE_CAP(ICAP_PHYSICALHEIGHT, TWTY_FIX32, TWON_ONEVALUE, opsReadOnly, physicalHeightAllowed, physicalHeightDefault, physicalHeightCurrent),
    ONE_VALUE_CAP(ICAP_UNITS, TWTY_UINT16, TWON_ENUMERATION, opsAll, unitsAllowed, unitsDefault, unitsCurrent),
    ONE_VALUE_CAP(CAP_DEVICEONLINE, TWTY_BOOL, TWON_ONEVALUE, opsReadOnly, deviceOnlineAllowed, deviceOnlineDefault, deviceOnlineCurrent),
    ONE_VALUE_CAP(CAP_AUTOFEED, TWTY_BOOL, TWON_ONEVALUE, opsReadOnly, autoFeedAllowed, autoFeedDefault, autoFeedCurrent),
    ONE_VALUE_CAP(CAP_FEEDERLOADED, TWTY_BOOL, TWON_ONEVALUE, opsReadOnly, feederLoadedAllowed, feederLoadedDefault, feederLoadedCurrent),
    ONE_VALUE_CAP(CAP_AUTOSCAN, TWTY_BOOL, TWON_ONEVALUE, opsAll, autoScanAllowed, autoScanDefault, autoScanCurrent),
    ONE_VALUE_CAP(ICAP_AUTOBRIGHT, TWTY_BOOL, TWON_ONEVALUE, opsAll, autoBrightAllowed, autoBrightDefault, autoBrightCurrent),
    ONE_VALUE_CAP(ICAP_BRIGHTNESS, TWTY_FIX32, TWON_RANGE, opsAll, brightnessAllowed, brightnessDefault, brightnessCurrent),
    ONE_VALUE_CAP(ICAP_CONTRAST, TWTY_FIX32, TWON_RANGE, opsAll, contrastAllowed, contrastDefault, contrastCurrent),
    ONE_VALUE_CAP(ICAP_HIGHLIGHT, TWTY_FIX32, TWON_RANGE, opsAll, highlightAllowed, highlightDefault, highlightCurrent),
    ONE_VALUE_CAP(ICAP_ORIENTATION, TWTY_UINT16, TWON_ENUMERATION, opsAll, orientationAllowed, orientationDefault, orientationCurrent),
    ONE_VALUE_CAP(ICAP_SHADOW, TWTY_FIX32, TWON_RANGE, opsAll, shadowAllowed, shadowDefault, shadowCurrent),
    ONE_VALUE_CAP(ICAP_XSCALING, TWTY_FIX32, TWON_ENUMERATION, opsAll, scalingAllowed, scalingDefault, scalingCurrent),
    ONE_VALUE_CAP(ICAP_YSCALING, TWTY_FIX32, TWON_ENUMERATION, opsAll, scalingAllowed, scalingDefault, scalingCurrent),
    ONE_VALUE_CAP(bitDepthCapBase + TWPT_BW, TWTY_UINT16, TWON_ENUMERATION, opsAll, bwBitDepthAllowed, bwBitDepthDefault, bwBitDepthCurrent),
    ONE_VALUE_CAP(ICAP_PIXELTYPE, TWTY_UINT16, TWON_ENUMERATION, opsAll, pixelTypeAllowed, pixelTypeDefault, pixelTypeCurrent),
    ONE_VALUE_CAP(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWON_ENUMERATION, opsAll, bitDepthReductionAllowed, bitDepthReductionDefault, bitDepthReductionCurrent),
    ONE_VALUE_CAP(ICAP_BITORDER, TWTY_UINT16, TWON_ENUMERATION, opsReadOnly, bitOrderAllowed, bitOrderDefault, bitOrderCurrent),
    ONE_VALUE_CAP(ICAP_THRESHOLD, TWTY_FIX32, TWON_RANGE, opsAll, thresholdAllowed, thresholdDefault, thresholdCurrent),
    ONE_VALUE_CAP(ICAP_HALFTONES, TWTY_STR32, TWON_ENUMERATION, opsAll, halftonesAllowed, halftonesDefault, halftonesCurrent),
    ONE_VALUE_CAP(ICAP_FRAMES, TWTY_FRAME, TWON_ONEVALUE, opsAll, framesAllowed, framesDefault, framesCurrent),
    ONE_VALUE_CAP(ICAP_MAXFRAMES, TWTY_UINT16, TWON_ONEVALUE, opsReadOnly, maxFramesAllowed, maxFramesDefault, maxFramesCurrent),
    ONE_VALUE_CAP(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWON_ENUMERATION, opsAll, supportedSizesAllowed, supportedSizesDefault, supportedSizesCurrent),
    ONE_VALUE_CAP(ICAP_XNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, opsReadOnly, xNativeResAllowed, xNativeResDefault, xNativeResCurrent),
    ONE_VALUE_CAP(ICAP_YNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, opsReadOnly, yNativeResAllowed, yNativeResDefault, yNativeResCurrent),
    ONE_VALUE_CAP(ICAP_XRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, opsAll, resolutionAllowed, resolutionDefault, resolutionCurrent),
    ONE_VALUE_CAP(ICAP_YRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, opsAll, resolutionAllowed, resolutionDefault, resolutionCurrent),
    ONE_VALUE_CAP(CAP_XFERCOUNT, TWTY_INT16, TWON_ONEVALUE, opsAll, xferCountAllowed, xferCountDefault, xferCountCurrent),
    ONE_VALUE_CAP(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWON_ENUMERATION, opsAll, imageFileFormatAllowed, imageFileFormatDefault, imageFileFormatCurrent),
    ONE_VALUE_CAP(ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, TWON_ONEVALUE, opsAll, undefinedSizeAllowed, undefinedSizeDefault, undefinedSizeCurrent),
    ONE_VALUE_CAP(CAP_INDICATORS, TWTY_BOOL, TWON_ONEVALUE, opsAll, indicatorsAllowed, indicatorsDefault, indicatorsCurrent),
    ONE_VALUE_CAP(CAP_UICONTROLLABLE, TWTY_BOOL, TWON_ONEVALUE, opsReadOnly, uiControllableAllowed, uiControllableDefault, uiControllableCurrent),
};

#undef ONE_VALUE_CAP
#undef COUNT

// Pairs an item type with the bytes one value takes in the storage above.
struct ItemSizeRow {
    TW_UINT16 itemType;
    size_t size;
};

// The same width steps through stored values and through the list slots of a container, so both
// forms must be equally large. They are: a float and a TW_FIX32 take 4 bytes each, and a frame is
// four of either. A type used in a new row has to be listed here.
const ItemSizeRow itemSizes[] = {
    {TWTY_INT8, 1}, {TWTY_UINT8, 1},
    {TWTY_INT16, 2}, {TWTY_UINT16, 2}, {TWTY_BOOL, 2},
    {TWTY_INT32, 4}, {TWTY_UINT32, 4}, {TWTY_FIX32, 4},
    {TWTY_FRAME, sizeof(FrameValue)},
    {TWTY_STR32, sizeof(TW_STR32)}, {TWTY_STR64, sizeof(TW_STR64)},
    {TWTY_STR128, sizeof(TW_STR128)}, {TWTY_STR255, sizeof(TW_STR255)},
};

} // namespace

// Fills the table for the full scanner type; with another type it leaves the table as it was.
// sourceContext.scannerType therefore has to be set before the call.
void BuildCaps()
{
    if (sourceContext.scannerType != fullScannerType)
        return;
    // Copies 41 of the 42 slots and leaves the last one alone. The copy is shallow: the value
    // pointers are duplicated, the values are not touched.
    memcpy(capabilityTable, capabilityRows, sizeof(capabilityRows));
}

// Releases no memory, because the records point at static storage. A record pointer obtained
// earlier still points into the table but now sees zeros, so it must be looked up again after the
// next BuildCaps.
void FreeCaps()
{
    memset(capabilityTable, 0, sizeof(capabilityTable));
}

// Linear search that returns the live record, or null when the id has no row. ICAP_BITDEPTH itself
// has none although supportedCaps lists it, so a caller must first translate it as CapabilityMsg
// does.
CapabilityRecord* FindCap(TW_UINT16 capId)
{
    // Without this check, id 0 would match the spare last slot even in a filled table.
    if (capId == 0)
        return nullptr;   // an empty slot is no capability
    for (CapabilityRecord& record : capabilityTable) {
        if (record.capId == capId)
            return &record;
    }
    return nullptr;
}

// Width in bytes of one stored value, or 0 for a type not in itemSizes.
size_t ItemSize(TW_UINT16 itemType)
{
    for (const ItemSizeRow& row : itemSizes) {
        if (row.itemType == itemType)
            return row.size;
    }
    return 0;
}

// Points at the value both resolution rows share. A write through it takes effect at once and
// skips the checks SetOneValue makes, so the caller must supply a suitable value.
float* CurrentXResolutionValue() { return &resolutionCurrent; }
// The address stays valid whether or not the table is filled, since it names the static variable
// and not a record.
TW_UINT16* CurrentPixelTypeValue() { return &pixelTypeCurrent; }
TW_UINT16* CurrentBwBitDepthValue() { return &bwBitDepthCurrent; }
