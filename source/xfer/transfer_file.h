// Preparing a page for its transfer: the page file becomes the transfer
// file (stored again as a plain bitmap when the reader does not take it)
// and is read into the transfer DIB.
#pragma once

#include "core/twain.h"

// Copies page n over the transfer file, deletes the page file and reads the
// copy into transferDib, which stays locked; reports the row length.
// TRUE when a DIB is held afterwards.
BOOL PrepareTransfer(TW_INT32 page, TW_UINT32* rowLength);

// Copies the page file over the transfer file, whose narrow name goes to
// transferName (260 bytes), and records the page's width and height.
BOOL bScnFile2BmpFile(const char* pageName, char* transferName);
