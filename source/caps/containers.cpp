// Container building and reading, and the TW_FIX32 conversions.
#include "caps/containers.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "core/trace.h"

namespace {

const double fix32Scale = 65536.0;
const int fix32FracBits = 16;
const TW_UINT32 fix32FracMask = 0xFFFF;
// 2^31: the scaled value must stay inside a 32-bit signed integer.
const double fix32Limit = 2147483648.0;

// Bytes of each container before its item list (TW_RANGE has no list).
const size_t oneValueHeaderSize = offsetof(TW_ONEVALUE, Item);
const size_t enumerationHeaderSize = offsetof(TW_ENUMERATION, ItemList);
const size_t arrayHeaderSize = offsetof(TW_ARRAY, ItemList);
// The one-value block holds ItemSize bytes after the six of its header and Item word.
const size_t oneValueBlockExtra = sizeof(TW_ONEVALUE);
// Enumeration and array blocks carry one spare byte after the list.
const size_t listBlockSpare = 1;

struct StringLimit {
    TW_UINT16 itemType;
    size_t maxChars;
};

// Characters a string item may carry; its slot (ItemSize) is wider.
const StringLimit stringLimits[] = {
    {TWTY_STR32, 32}, {TWTY_STR64, 64}, {TWTY_STR128, 128}, {TWTY_STR255, 255},
};

size_t MaxStringChars(TW_UINT16 itemType)
{
    for (const StringLimit& limit : stringLimits) {
        if (limit.itemType == itemType)
            return limit.maxChars;
    }
    return 0;
}

TW_UINT32 Fix32Word(TW_FIX32 fix)
{
    return static_cast<TW_UINT16>(fix.Whole) | (static_cast<TW_UINT32>(fix.Frac) << fix32FracBits);
}

TW_FIX32 WordFix32(TW_UINT32 word)
{
    TW_FIX32 fix;
    fix.Whole = static_cast<TW_INT16>(word & fix32FracMask);
    fix.Frac = static_cast<TW_UINT16>(word >> fix32FracBits);
    return fix;
}

float ReadFloat(const void* value)
{
    float f;
    memcpy(&f, value, sizeof(f));
    return f;
}

// A value as the one 32-bit word of a one-value Item or a range field;
// integers are zero-extended. Frames and strings have no word form.
TW_UINT32 ItemWord(TW_UINT16 itemType, const void* value)
{
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8:
        return *static_cast<const TW_UINT8*>(value);
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: {
        TW_UINT16 v;
        memcpy(&v, value, sizeof(v));
        return v;
    }
    case TWTY_INT32:
    case TWTY_UINT32: {
        TW_UINT32 v;
        memcpy(&v, value, sizeof(v));
        return v;
    }
    case TWTY_FIX32:
        return Fix32Word(FloatToFix32(ReadFloat(value)));
    default:
        return 0;
    }
}

void WriteFrame(const void* value, void* out)
{
    FrameValue frame;
    memcpy(&frame, value, sizeof(frame));
    TW_FRAME twFrame;
    twFrame.Left = FloatToFix32(frame.left);
    twFrame.Top = FloatToFix32(frame.top);
    twFrame.Right = FloatToFix32(frame.right);
    twFrame.Bottom = FloatToFix32(frame.bottom);
    memcpy(out, &twFrame, sizeof(twFrame));
}

// Writes one item of an enumeration or array list into its ItemSize slot.
void WriteListItem(TW_UINT16 itemType, const void* value, TW_UINT8* slot)
{
    size_t width = ItemSize(itemType);
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8:
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
    case TWTY_INT32:
    case TWTY_UINT32:
        memcpy(slot, value, width);
        return;
    case TWTY_FIX32: {
        TW_FIX32 fix = FloatToFix32(ReadFloat(value));
        memcpy(slot, &fix, sizeof(fix));
        return;
    }
    case TWTY_FRAME:
        WriteFrame(value, slot);
        return;
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255:
        // The slot is padded with NUL beyond the characters it may carry.
        memset(slot, 0, width);
        strncpy(reinterpret_cast<char*>(slot), static_cast<const char*>(value),
                MaxStringChars(itemType));
        return;
    default:
        memset(slot, 0, width);
        return;
    }
}

// The item written in place of a one-value Item: frames and strings whole,
// everything else as its word.
void WriteOneValueItem(TW_UINT16 itemType, const void* value, TW_UINT8* item)
{
    switch (itemType) {
    case TWTY_FRAME:
        WriteFrame(value, item);
        return;
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255:
        memcpy(item, value, ItemSize(itemType));
        return;
    default: {
        TW_UINT32 word = ItemWord(itemType, value);
        memcpy(item, &word, sizeof(word));
        return;
    }
    }
}

void WriteItemType(void* block, TW_UINT16 itemType)
{
    memcpy(block, &itemType, sizeof(itemType));
}

void WriteList(TW_UINT8* list, TW_UINT16 itemType, TW_UINT32 numItems, const void* items)
{
    size_t width = ItemSize(itemType);
    const TW_UINT8* item = static_cast<const TW_UINT8*>(items);
    for (TW_UINT32 i = 0; i < numItems; ++i)
        WriteListItem(itemType, item + i * width, list + i * width);
}

// Size of a list block; a size beyond the address space asks for all of it,
// which no allocation can give.
size_t ListBlockSize(TW_UINT16 itemType, TW_UINT32 numItems, size_t headerSize)
{
    uint64_t size = static_cast<uint64_t>(ItemSize(itemType)) * numItems + headerSize + listBlockSpare;
    return size > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(size);
}

// Walks the allowed values; -1 when none equals the value.
TW_INT32 FindAllowedValue(const CapabilityRecord* record, size_t width, const void* value)
{
    return FindItem(record->allowedValues, record->allowedCount, width, value);
}

// Decodes Item (at most available bytes of it) into the internal form.
bool DecodeOneValueItem(TW_UINT16 itemType, const TW_UINT8* item, size_t available, void* out)
{
    TW_UINT32 word = 0;
    if (available >= sizeof(word))
        memcpy(&word, item, sizeof(word));
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8:
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
    case TWTY_INT32:
    case TWTY_UINT32:
        if (available < sizeof(word))
            return false;
        // Little-endian: the low bytes of Item come first.
        memcpy(out, &word, ItemSize(itemType));
        if (itemType == TWTY_UINT16)
            TraceLog(" val(TW_UINT16)=%d\n", static_cast<int>(word & 0xFFFF));
        return true;
    case TWTY_FIX32: {
        if (available < sizeof(word))
            return false;
        float value = Fix32ToFloat(WordFix32(word));
        memcpy(out, &value, sizeof(value));
        return true;
    }
    case TWTY_FRAME: {
        TW_FRAME twFrame;
        if (available < sizeof(twFrame))
            return false;
        memcpy(&twFrame, item, sizeof(twFrame));
        FrameValue frame;
        frame.top = Fix32ToFloat(twFrame.Top);
        frame.left = Fix32ToFloat(twFrame.Left);
        frame.right = Fix32ToFloat(twFrame.Right);
        frame.bottom = Fix32ToFloat(twFrame.Bottom);
        memcpy(out, &frame, sizeof(frame));
        return true;
    }
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255: {
        // Never read past the application's block, terminated or not.
        size_t chars = MaxStringChars(itemType);
        if (chars > available)
            chars = available;
        char* text = static_cast<char*>(out);
        memset(text, 0, ItemSize(itemType));
        strncpy(text, reinterpret_cast<const char*>(item), chars);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

TW_FIX32 FloatToFix32(float value)
{
    // Rounds by adding one half before truncating toward zero, as TWAIN
    // applications expect; negative values therefore keep a Frac of 1.
    double exact = value * fix32Scale + 0.5;
    // Values beyond what a TW_FIX32 holds (a page's odd resolution) saturate
    // rather than overflow the conversion.
    TW_INT32 scaled;
    if (isnan(exact))
        scaled = 0;
    else if (exact >= fix32Limit)
        scaled = INT32_MAX;
    else if (exact <= -fix32Limit)
        scaled = INT32_MIN;
    else
        scaled = static_cast<TW_INT32>(exact);
    TW_FIX32 fix;
    fix.Whole = static_cast<TW_INT16>(scaled >> fix32FracBits);
    fix.Frac = static_cast<TW_UINT16>(static_cast<TW_UINT32>(scaled) & fix32FracMask);
    return fix;
}

float Fix32ToFloat(TW_FIX32 value)
{
    // Stored through memory so that x87 code rounds each step to a float.
    volatile float frac = static_cast<float>(value.Frac / fix32Scale);
    volatile float sum = frac + static_cast<float>(value.Whole);
    return sum;
}

void* NewLockedContainer(TW_CAPABILITY* capability, TW_UINT16 conType, size_t size)
{
    capability->hContainer = GlobalAlloc(GMEM_MOVEABLE, size);
    if (capability->hContainer == nullptr)
        return nullptr;
    capability->ConType = conType;
    void* block = GlobalLock(capability->hContainer);
    if (block == nullptr) {
        // An unfilled block is no answer: give it back rather than hand it over.
        GlobalFree(capability->hContainer);
        capability->hContainer = nullptr;
    }
    return block;
}

TW_UINT16 BuildOneValue(TW_CAPABILITY* capability, TW_UINT16 itemType, const void* value)
{
    TW_UINT8* block = static_cast<TW_UINT8*>(
        NewLockedContainer(capability, TWON_ONEVALUE, ItemSize(itemType) + oneValueBlockExtra));
    if (block == nullptr)
        return TWCC_LOWMEMORY;
    WriteItemType(block, itemType);
    WriteOneValueItem(itemType, value, block + oneValueHeaderSize);
    GlobalUnlock(capability->hContainer);
    return TWCC_SUCCESS;
}

TW_UINT16 BuildEnumeration(TW_CAPABILITY* capability, TW_UINT16 itemType, TW_UINT32 numItems,
                           TW_UINT32 currentIndex, TW_UINT32 defaultIndex, const void* items)
{
    TW_UINT8* block = static_cast<TW_UINT8*>(NewLockedContainer(
        capability, TWON_ENUMERATION, ListBlockSize(itemType, numItems, enumerationHeaderSize)));
    if (block == nullptr)
        return TWCC_LOWMEMORY;
    TW_ENUMERATION header;
    header.ItemType = itemType;
    header.NumItems = numItems;
    header.CurrentIndex = currentIndex;
    header.DefaultIndex = defaultIndex;
    memcpy(block, &header, enumerationHeaderSize);
    WriteList(block + enumerationHeaderSize, itemType, numItems, items);
    if (itemType == TWTY_UINT16 && TraceIsOn()) {
        const TW_UINT16* values = static_cast<const TW_UINT16*>(items);
        for (TW_UINT32 i = 0; i < numItems; ++i)
            TraceLog(" ENUM(TWTY_UINT16) : %d\n", values[i]);
    }
    GlobalUnlock(capability->hContainer);
    return TWCC_SUCCESS;
}

TW_UINT16 BuildArray(TW_CAPABILITY* capability, TW_UINT16 itemType, TW_UINT32 numItems,
                     const void* items)
{
    TW_UINT8* block = static_cast<TW_UINT8*>(NewLockedContainer(
        capability, TWON_ARRAY, ListBlockSize(itemType, numItems, arrayHeaderSize)));
    if (block == nullptr)
        return TWCC_LOWMEMORY;
    TW_ARRAY header;
    header.ItemType = itemType;
    header.NumItems = numItems;
    memcpy(block, &header, arrayHeaderSize);
    WriteList(block + arrayHeaderSize, itemType, numItems, items);
    GlobalUnlock(capability->hContainer);
    return TWCC_SUCCESS;
}

TW_UINT16 BuildRange(TW_CAPABILITY* capability, TW_UINT16 itemType, const void* minValue,
                     const void* maxValue, const void* stepSize, const void* defaultValue,
                     const void* currentValue)
{
    void* block = NewLockedContainer(capability, TWON_RANGE, sizeof(TW_RANGE));
    if (block == nullptr)
        return TWCC_LOWMEMORY;
    TW_RANGE range;
    range.ItemType = itemType;
    range.MinValue = ItemWord(itemType, minValue);
    range.MaxValue = ItemWord(itemType, maxValue);
    range.StepSize = ItemWord(itemType, stepSize);
    range.DefaultValue = ItemWord(itemType, defaultValue);
    range.CurrentValue = ItemWord(itemType, currentValue);
    memcpy(block, &range, sizeof(range));
    GlobalUnlock(capability->hContainer);
    return TWCC_SUCCESS;
}

bool ReadOneValue(const TW_CAPABILITY* capability, void* out)
{
    if (capability->hContainer == nullptr)
        return false;
    const TW_UINT8* block = static_cast<const TW_UINT8*>(GlobalLock(capability->hContainer));
    if (block == nullptr)
        return false;
    size_t blockSize = GlobalSize(capability->hContainer);
    bool read = false;
    if (blockSize >= oneValueHeaderSize) {
        TW_UINT16 itemType;
        memcpy(&itemType, block, sizeof(itemType));
        read = DecodeOneValueItem(itemType, block + oneValueHeaderSize,
                                  blockSize - oneValueHeaderSize, out);
    }
    GlobalUnlock(capability->hContainer);
    return read;
}

TW_INT32 FindItem(const void* items, TW_INT32 count, size_t width, const void* value)
{
    const TW_UINT8* item = static_cast<const TW_UINT8*>(items);
    for (TW_INT32 i = 0; i < count; ++i, item += width) {
        if (memcmp(item, value, width) == 0)
            return i;
    }
    return -1;
}

bool IsAllowedValue(const CapabilityRecord* record, size_t width, const void* value)
{
    return FindAllowedValue(record, width, value) >= 0;
}
