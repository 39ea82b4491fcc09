#include "core/trace.h"

void TraceLog(const char*, ...) {}

void TraceTriplet(TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {}
