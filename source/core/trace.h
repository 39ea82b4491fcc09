// Diagnostic trace points. The shipped source logs nothing: both do nothing,
// but handlers keep their calls so a diagnostic build can route them.
#pragma once

#include "core/twain.h"

void TraceLog(const char* format, ...);
void TraceTriplet(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
