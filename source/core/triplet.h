// One call of DS_Entry as every handler receives it, and the dispatch tables.
#pragma once

#include "core/twain.h"

struct TripletCall {
    pTW_IDENTITY origin;
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    TW_MEMREF data;
};

typedef TW_UINT16 (*TripletHandler)(TripletCall* call);

struct DispatchEntry {
    TW_UINT16 DAT;
    TripletHandler handler;   // null closes a table
};

extern const DispatchEntry controlDispatchTable[];
extern const DispatchEntry imageDispatchTable[];

TW_UINT16 DispatchTriplet(TripletCall* call, const DispatchEntry* table, TW_UINT16 DAT);
