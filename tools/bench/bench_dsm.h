// The bench's stand-in source manager, TWAIN_32.DLL: every call the source
// makes to DSM_Entry goes to the listener the bench registers.
#pragma once

#include "core/twain.h"

extern "C" {
typedef void (*BenchDsmListener)(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG);
typedef void (*BenchDsmListenProc)(BenchDsmListener listener);
}
