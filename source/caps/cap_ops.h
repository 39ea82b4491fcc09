// DAT_CAPABILITY: answering and changing capabilities from the capability
// table, with the operation checks and condition codes applications expect.
#pragma once

#include "caps/cap_table.h"
#include "core/triplet.h"
#include "core/twain.h"

TW_UINT16 CapabilityMsg(TripletCall* call);

// Each operation answers into the application's TW_CAPABILITY and returns
// a condition code.
TW_UINT16 CapGet(TW_CAPABILITY* capability, CapabilityRecord* record);
TW_UINT16 CapGetCurrent(TW_CAPABILITY* capability, CapabilityRecord* record);
TW_UINT16 CapGetDefault(TW_CAPABILITY* capability, CapabilityRecord* record);
TW_UINT16 CapSet(TW_CAPABILITY* capability, CapabilityRecord* record);
TW_UINT16 CapReset(TW_CAPABILITY* capability, CapabilityRecord* record);
TW_UINT16 CapQuerySupport(TW_CAPABILITY* capability, CapabilityRecord* record);
