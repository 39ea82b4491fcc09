// The capability table: one record per negotiated capability, with its
// value storage kept beside it in static records.
#pragma once

#include "core/twain.h"

struct CapabilityRecord {
    TW_UINT16 capId;
    TW_UINT16 itemType;
    TW_UINT16 getContainer;
    TW_UINT16 valueContainer;
    TW_UINT32 supportedOps;
    TW_INT32 allowedCount;
    void* allowedValues;
    TW_INT32 defaultCount;
    void* defaultValues;
    TW_INT32 currentCount;
    void* currentValues;
};

const int supportedCapCount = 41;
const int customCapCount = 1;
const int capabilityTableSize = supportedCapCount + customCapCount;

// ICAP_BITDEPTH is served by the record bitDepthCapBase + pixel type.
const TW_UINT16 bitDepthCapBase = 0x9000;

const TW_UINT32 opsAll = TWQC_GET | TWQC_SET | TWQC_GETDEFAULT | TWQC_GETCURRENT | TWQC_RESET;
const TW_UINT32 opsReadOnly = TWQC_GET | TWQC_GETDEFAULT | TWQC_GETCURRENT;

extern CapabilityRecord capabilityTable[capabilityTableSize];

// Internal form of a TWTY_FRAME value: note Top comes before Left.
struct FrameValue {
    float top;
    float left;
    float right;
    float bottom;
};

void BuildCaps();
void FreeCaps();
CapabilityRecord* FindCap(TW_UINT16 capId);
size_t ItemSize(TW_UINT16 itemType);

// Value storage read and written through the current image values.
float* CurrentXResolutionValue();
TW_UINT16* CurrentPixelTypeValue();
TW_UINT16* CurrentBwBitDepthValue();
