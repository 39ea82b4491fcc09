// Preparing a page for its transfer: the page file becomes the transfer
// file and is read into the transfer DIB, by the bitmap reader or, for
// content the reader does not take, from one GDI+ decode of the file.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include "core/twain.h"

// Moves page n over the transfer file, deletes the page file when it was
// copied instead, and reads the transfer file into transferDib, which
// stays locked; reports the row length. TRUE when a DIB is held afterwards.
BOOL PrepareTransfer(TW_INT32 page, TW_UINT32* rowLength);

// How the transfer file's content becomes the DIB.
struct TransferContent {
    bool readerTakes;              // a bitmap whose rows go out as the file holds them
    Gdiplus::GpBitmap* decoded;    // otherwise GDI+'s decode of the file, or null
};

// Moves the page file to the transfer file (copies it when the move fails),
// whose narrow name goes to transferName (260 bytes); the earlier transfer
// file is set aside for RemoveEarlierTransferFile, and put back when the
// page could be neither moved nor copied (FALSE). Records the page's width
// and height: from its header when the bitmap reader takes it, else from
// GDI+'s decode, handed out in content for the caller to dispose of.
BOOL bScnFile2BmpFile(const char* pageName, char* transferName, TransferContent* content);

// Removes the transfer file that the last preparation set aside, once the
// transfer it was made for has ended.
void RemoveEarlierTransferFile();

// The decoded image's pixels as a packed bottom-up DIB in global memory:
// its own depth when that is 1, 4 or 8 bits indexed or 24-bit colour, else
// 24-bit colour. Null when GDI+ cannot give them or memory is short.
HGLOBAL DibFromBitmap(Gdiplus::GpBitmap* bitmap);
