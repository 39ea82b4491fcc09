#include "caps/cap_ops.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "caps/containers.h"
#include "caps/image_values.h"
#include "core/source_context.h"

namespace {

typedef TW_UINT16 (*CapOperation)(TW_CAPABILITY* capability, CapabilityRecord* record);

struct CapMessageRow {
    TW_UINT16 MSG;
    TW_UINT32 requiredOp;   // TWQC_* bit the record must allow; 0 for none
    CapOperation operation;
};

// Messages not listed here (MSG_GETFIRST, MSG_GETNEXT and the rest) are unsupported.
const CapMessageRow capMessages[] = {
    {MSG_GET, TWQC_GET, CapGet},
    {MSG_GETCURRENT, TWQC_GETCURRENT, CapGetCurrent},
    {MSG_GETDEFAULT, TWQC_GETDEFAULT, CapGetDefault},
    {MSG_SET, TWQC_SET, CapSet},
    {MSG_RESET, TWQC_RESET, CapReset},
    {MSG_QUERYSUPPORT, 0, CapQuerySupport},
};

// Applications of protocol 1.5 or older know no condition code above this one.
const TW_UINT16 lastOldProtocolConditionCode = TWCC_BADDEST;
const TW_UINT16 oldProtocolMajor = 1;
const TW_UINT16 oldProtocolMinor = 5;

// A TW_RANGE answer names the first three allowed values.
const TW_INT32 rangeMinIndex = 0;
const TW_INT32 rangeMaxIndex = 1;
const TW_INT32 rangeStepIndex = 2;
const TW_INT32 rangeValueCount = 3;

// An enumeration answer may list the current and the default value besides
// the allowed ones.
const TW_UINT32 heldValueCount = 2;

// One TW_FIX32 unit: how far an advertised bound may be from the stored one.
const double fix32Unit = 1.0 / 65536.0;

const CapMessageRow* FindCapMessage(TW_UINT16 MSG)
{
    for (const CapMessageRow& row : capMessages) {
        if (row.MSG == MSG)
            return &row;
    }
    return nullptr;
}

const TW_UINT8* ValueAt(const void* values, TW_INT32 index, size_t width)
{
    return static_cast<const TW_UINT8*>(values) + index * width;
}

float RangeValue(const CapabilityRecord* record, TW_INT32 index)
{
    float value;
    memcpy(&value, ValueAt(record->allowedValues, index, ItemSize(TWTY_FIX32)), sizeof(value));
    return value;
}

// A value an application read from a TW_RANGE answer and sends back: within
// the bounds and on the step grid, each allowing for the TW_FIX32 rounding
// of the advertised numbers and the float rounding of the value. Only a
// real range counts: a list whose first three values do not make one (the
// brightness levels) is validated by membership alone.
bool IsWithinRange(const CapabilityRecord* record, const void* value)
{
    if (record->getContainer != TWON_RANGE || record->itemType != TWTY_FIX32
        || record->allowedCount < rangeValueCount)
        return false;
    double minValue = RangeValue(record, rangeMinIndex);
    double maxValue = RangeValue(record, rangeMaxIndex);
    double step = RangeValue(record, rangeStepIndex);
    if (!(step > 0.0) || step > maxValue - minValue)
        return false;
    double tolerance = fix32Unit + FLT_EPSILON * fmax(fabs(minValue), fabs(maxValue));
    float stored;
    memcpy(&stored, value, sizeof(stored));
    double candidate = stored;
    if (!(candidate >= minValue - tolerance && candidate <= maxValue + tolerance))
        return false;
    double steps = (candidate - minValue) / step;
    return fabs(steps - floor(steps + 0.5)) * step <= tolerance;
}

// The record's own current and default values are accepted besides its
// allowed ones: an application may always set back what it read.
bool IsHeldValue(const CapabilityRecord* record, size_t width, const void* value)
{
    return memcmp(value, record->currentValues, width) == 0 ||
           memcmp(value, record->defaultValues, width) == 0;
}

// The index of value in the first *count items, appended when absent.
TW_UINT32 ListedIndex(TW_UINT8* items, TW_UINT32* count, size_t width, const void* value)
{
    TW_INT32 index = FindItem(items, static_cast<TW_INT32>(*count), width, value);
    if (index >= 0)
        return static_cast<TW_UINT32>(index);
    memcpy(items + *count * width, value, width);
    return (*count)++;
}

// An enumeration answer a peer can index: a current or default value that
// is not among the allowed ones is listed after them, so that both indices
// name the value held and stay below NumItems.
TW_UINT16 BuildEnumerationAnswer(TW_CAPABILITY* capability, const CapabilityRecord* record)
{
    size_t width = ItemSize(record->itemType);
    TW_UINT32 count = record->allowedCount > 0 ? static_cast<TW_UINT32>(record->allowedCount) : 0;
    TW_UINT8* items = static_cast<TW_UINT8*>(malloc((count + heldValueCount) * width));
    if (items == nullptr)
        return TWCC_LOWMEMORY;
    if (count > 0)
        memcpy(items, record->allowedValues, count * width);
    TW_UINT32 currentIndex = ListedIndex(items, &count, width, record->currentValues);
    TW_UINT32 defaultIndex = ListedIndex(items, &count, width, record->defaultValues);
    TW_UINT16 code = BuildEnumeration(capability, record->itemType, count, currentIndex,
                                      defaultIndex, items);
    free(items);
    return code;
}

// Reads the application's one value and makes it current when it may be.
TW_UINT16 SetOneValue(TW_CAPABILITY* capability, CapabilityRecord* record)
{
    if (capability->hContainer == nullptr)
        return TWCC_BADVALUE;
    const TW_ONEVALUE* container = static_cast<const TW_ONEVALUE*>(GlobalLock(capability->hContainer));
    if (container == nullptr)
        return TWCC_BADVALUE;
    TW_UINT16 code = TWCC_BADVALUE;
    size_t width = ItemSize(record->itemType);
    void* value = nullptr;
    if (GlobalSize(capability->hContainer) >= sizeof(container->ItemType)
        && container->ItemType == record->itemType)
        value = malloc(width);
    if (value != nullptr) {
        if (ReadOneValue(capability, value)
            && (IsAllowedValue(record, width, value) || IsWithinRange(record, value)
                || IsHeldValue(record, width, value))) {
            memcpy(record->currentValues, value, width);
            code = TWCC_SUCCESS;
        }
        free(value);
    }
    GlobalUnlock(capability->hContainer);
    return code;
}

// The current or default value(s) in the record's value container.
TW_UINT16 BuildValueAnswer(TW_CAPABILITY* capability, const CapabilityRecord* record,
                            TW_INT32 count, const void* values)
{
    switch (record->valueContainer) {
    case TWON_ONEVALUE:
        return BuildOneValue(capability, record->itemType, values);
    case TWON_ARRAY:
        return BuildArray(capability, record->itemType, count, values);
    default:
        return TWCC_BUMMER;
    }
}

} // namespace

TW_UINT16 CapGet(TW_CAPABILITY* capability, CapabilityRecord* record)
{
    size_t width = ItemSize(record->itemType);
    switch (record->getContainer) {
    case TWON_ONEVALUE:
        return BuildOneValue(capability, record->itemType, record->currentValues);
    case TWON_ENUMERATION:
        return BuildEnumerationAnswer(capability, record);
    case TWON_ARRAY:
        return BuildArray(capability, record->itemType, record->allowedCount, record->allowedValues);
    case TWON_RANGE:
        if (record->allowedCount < rangeValueCount)
            return TWCC_BUMMER;
        return BuildRange(capability, record->itemType,
                          ValueAt(record->allowedValues, rangeMinIndex, width),
                          ValueAt(record->allowedValues, rangeMaxIndex, width),
                          ValueAt(record->allowedValues, rangeStepIndex, width),
                          record->defaultValues, record->currentValues);
    default:
        return TWCC_BUMMER;
    }
}

TW_UINT16 CapGetCurrent(TW_CAPABILITY* capability, CapabilityRecord* record)
{
    return BuildValueAnswer(capability, record, record->currentCount, record->currentValues);
}

TW_UINT16 CapGetDefault(TW_CAPABILITY* capability, CapabilityRecord* record)
{
    return BuildValueAnswer(capability, record, record->defaultCount, record->defaultValues);
}

TW_UINT16 CapSet(TW_CAPABILITY* capability, CapabilityRecord* record)
{
    switch (capability->ConType) {
    case TWON_ARRAY:
    case TWON_ENUMERATION:
    case TWON_RANGE:
        // Narrowing the allowed values is not offered; the request is taken as served.
        return TWCC_SUCCESS;
    case TWON_ONEVALUE:
        return SetOneValue(capability, record);
    default:
        return TWCC_BADVALUE;
    }
}

TW_UINT16 CapReset(TW_CAPABILITY* capability, CapabilityRecord* record)
{
    // memmove: the current and default values may share their storage.
    memmove(record->currentValues, record->defaultValues,
            record->currentCount * ItemSize(record->itemType));
    return CapGetDefault(capability, record);
}

TW_UINT16 CapQuerySupport(TW_CAPABILITY* capability, CapabilityRecord* record)
{
    return BuildOneValue(capability, TWTY_UINT32, &record->supportedOps);
}

// DG_CONTROL / DAT_CAPABILITY
TW_UINT16 CapabilityMsg(TripletCall* call)
{
    TW_CAPABILITY* capability = static_cast<TW_CAPABILITY*>(call->data);
    if (capability == nullptr) {
        sourceContext.conditionCode = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }

    TW_UINT16 result = TWRC_FAILURE;
    sourceContext.conditionCode = TWCC_CAPUNSUPPORTED;

    // ICAP_BITDEPTH is served by the record of the current pixel type.
    TW_UINT16 capId = capability->Cap;
    if (capId == ICAP_BITDEPTH)
        capId = static_cast<TW_UINT16>(bitDepthCapBase + GetCurrentPixelType());

    CapabilityRecord* record = FindCap(capId);
    const CapMessageRow* message = FindCapMessage(call->MSG);
    if (record != nullptr && message != nullptr) {
        if ((record->supportedOps & message->requiredOp) != message->requiredOp) {
            sourceContext.conditionCode = TWCC_CAPBADOPERATION;
        } else {
            sourceContext.conditionCode = message->operation(capability, record);
            if (sourceContext.conditionCode == TWCC_SUCCESS)
                result = TWRC_SUCCESS;
        }
    }

    const TW_IDENTITY& app = sourceContext.appIdentity;
    if (app.ProtocolMajor <= oldProtocolMajor && app.ProtocolMinor <= oldProtocolMinor
        && sourceContext.conditionCode > lastOldProtocolConditionCode)
        sourceContext.conditionCode = TWCC_BADCAP;
    return result;
}
