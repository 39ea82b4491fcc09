// Calls one DG_IMAGE handler directly, as the dispatch would, for the unit
// tests that link the source's code: the condition code starts clear.
#pragma once

#include "core/source_context.h"
#include "core/triplet.h"

inline TW_UINT16 CallImageHandler(TW_UINT16 (*handler)(TripletCall*), TW_UINT16 MSG, void* data)
{
    TripletCall call = {nullptr, DG_IMAGE, 0, MSG, data};
    sourceContext.conditionCode = TWCC_SUCCESS;
    return handler(&call);
}
