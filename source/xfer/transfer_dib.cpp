#include "xfer/transfer_dib.h"

#include <string.h>

#include "caps/image_values.h"
#include "core/source_context.h"
#include "xfer/bitmap_reader.h"
#include "xfer/row_swap.h"

namespace {

// transferDib locked from preparation until it is handed over or released.
BYTE* lockedDib = nullptr;
// First byte of the pixel array: the bottom row of a bottom-up DIB.
BYTE* pixelStart = nullptr;
// The row CopyNextRows hands out next, and the step to the one after it
// (down the page: back in memory for bottom-up rows, forward for top-down).
BYTE* nextRow = nullptr;
LONG nextRowStep = 0;
TW_UINT32 rowStride = 0;
// Rows still to hand out; none are read once it is 0.
TW_UINT32 rowsLeft = 0;

void ClearRows()
{
    pixelStart = nullptr;
    nextRow = nullptr;
    nextRowStep = 0;
    rowStride = 0;
    rowsLeft = 0;
}

void UnlockTransferDib()
{
    if (lockedDib != nullptr) {
        GlobalUnlock(sourceContext.transferDib);
        lockedDib = nullptr;
    }
}

} // namespace

BOOL HoldTransferDib(HGLOBAL dib, TW_UINT32* rowLength)
{
    EndTransfer();
    sourceContext.transferDib = dib;
    lockedDib = dib != nullptr ? static_cast<BYTE*>(GlobalLock(dib)) : nullptr;
    if (lockedDib == nullptr)
        return dib != nullptr;

    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(lockedDib);
    TW_UINT32 stride = DibRowStride(header);
    TW_UINT32 rows = DibRowCount(header);
    unsigned long long tableBytes = sizeof(RGBQUAD) * DibColourCount(header);
    unsigned long long needed = dibHeaderSize + tableBytes + 1ull * stride * rows;
    // Rows are walked only inside the block.
    if (stride == 0 || rows == 0 || needed > GlobalSize(dib))
        return TRUE;

    pixelStart = lockedDib + dibHeaderSize + tableBytes;
    rowStride = stride;
    rowsLeft = rows;
    if (header->biHeight > 0) {
        nextRow = pixelStart + (rows - 1) * stride;
        nextRowStep = -static_cast<LONG>(stride);
    } else {
        nextRow = pixelStart;
        nextRowStep = static_cast<LONG>(stride);
    }
    *rowLength = rowStride;
    return TRUE;
}

int CopyNextRows(BYTE* destination, TW_UINT32 length, TW_UINT32* bytesWritten,
                 TW_UINT32* lastStrip)
{
    *bytesWritten = 0;
    *lastStrip = 0;
    if (sourceContext.transferDib == nullptr || lockedDib == nullptr || rowStride == 0)
        return 0;
    if (rowsLeft == 0) {
        // The bottom row went out already: the page stays complete.
        *lastStrip = 1;
        return 1;
    }
    for (TW_UINT32 rows = length / rowStride; rows > 0; --rows) {
        if (GetCurrentPixelType() == TWPT_RGB && rowStride > 2)
            CopyRowSwapped(destination, nextRow, rowStride);
        else
            memcpy(destination, nextRow, rowStride);
        *bytesWritten += rowStride;
        destination += rowStride;
        if (--rowsLeft == 0) {
            *lastStrip = 1;
            break;
        }
        nextRow += nextRowStep;
    }
    return 1;
}

bool AllRowsCopied()
{
    return sourceContext.transferDib != nullptr && lockedDib != nullptr && rowStride != 0 &&
           rowsLeft == 0;
}

void EndTransfer()
{
    UnlockTransferDib();
    if (sourceContext.transferDib != nullptr) {
        GlobalFree(sourceContext.transferDib);
        sourceContext.transferDib = nullptr;
    }
    ClearRows();
}

HGLOBAL DetachTransferDib()
{
    UnlockTransferDib();
    HGLOBAL dib = sourceContext.transferDib;
    sourceContext.transferDib = nullptr;
    return dib;
}
