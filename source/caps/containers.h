// TWAIN containers in global memory: building the answers to capability
// requests, reading the value an application sets, and the fixed-point
// conversions used wherever a TW_FIX32 crosses the boundary.
#pragma once

#include "caps/cap_table.h"
#include "core/twain.h"

TW_FIX32 FloatToFix32(float value);
float Fix32ToFloat(TW_FIX32 value);

// Allocates a new moveable block of the given size into hContainer, sets
// ConType and returns the block locked; null (with a null hContainer)
// when the block cannot be allocated or locked.
void* NewLockedContainer(TW_CAPABILITY* capability, TW_UINT16 conType, size_t size);

// Builders answer with a new block owned by the application from then on;
// each returns TWCC_SUCCESS or TWCC_LOWMEMORY. Values are in internal form.
TW_UINT16 BuildOneValue(TW_CAPABILITY* capability, TW_UINT16 itemType, const void* value);
TW_UINT16 BuildEnumeration(TW_CAPABILITY* capability, TW_UINT16 itemType, TW_UINT32 numItems,
                           TW_UINT32 currentIndex, TW_UINT32 defaultIndex, const void* items);
TW_UINT16 BuildArray(TW_CAPABILITY* capability, TW_UINT16 itemType, TW_UINT32 numItems,
                     const void* items);
TW_UINT16 BuildRange(TW_CAPABILITY* capability, TW_UINT16 itemType, const void* minValue,
                     const void* maxValue, const void* stepSize, const void* defaultValue,
                     const void* currentValue);

// Decodes the application's TW_ONEVALUE into out (ItemSize of its type);
// false, with out untouched, when the block cannot be locked, is too short
// for its item, or holds an unknown item type.
bool ReadOneValue(const TW_CAPABILITY* capability, void* out);

// Index of the first of count items that equals value byte for byte; -1
// when none does.
TW_INT32 FindItem(const void* items, TW_INT32 count, size_t width, const void* value);
// Byte-for-byte membership in the record's allowed values.
bool IsAllowedValue(const CapabilityRecord* record, size_t width, const void* value);
