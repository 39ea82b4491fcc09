// The one DIB held for a transfer (SourceContext::transferDib) and its row
// bookkeeping: handing out its rows top row first, handing it over or
// releasing it.
#pragma once

#include "core/twain.h"

// Takes dib as transferDib, locks it and sets up its rows (top row first,
// whatever the DIB's orientation); TRUE when a DIB is held.
BOOL HoldTransferDib(HGLOBAL dib, TW_UINT32* rowLength);

// Copies as many whole rows as fit into destination, top row first, with
// blue and red swapped for RGB pages; lastStrip is set with the bottom row.
// 1 when a locked DIB was available, else 0.
int CopyNextRows(BYTE* destination, TW_UINT32 length, TW_UINT32* bytesWritten,
                 TW_UINT32* lastStrip);

// True when a DIB is held and every one of its rows has been handed out.
bool AllRowsCopied();

// Releases a DIB still held; one already handed over is not touched.
void EndTransfer();

// Hands the DIB over: the receiver owns the block from now on.
HGLOBAL DetachTransferDib();
