// The names the trace prints for TWAIN numbers, one table per kind; a
// number without a name prints in hex.
#pragma once

#include "core/twain.h"

struct TraceName {
    TW_UINT32 value;
    const char* name;   // null closes a table
};

// A table entry named after its constant, so name and value cannot drift.
#define TRACE_NAME(constant) {constant, #constant}

// Room for a 32-bit number in hex ("0x" and eight digits).
struct HexText {
    char text[12];
};

// The name of value in table, or value in hex written into spare.
const char* NameOf(const TraceName* table, TW_UINT32 value, HexText* spare);

extern const TraceName dataGroupNames[];
extern const TraceName dataTypeNames[];
extern const TraceName messageNames[];
extern const TraceName returnCodeNames[];
extern const TraceName conditionCodeNames[];
extern const TraceName capabilityNames[];
