// The working folder the UI engine writes pages into, and every file name
// the source forms in it.
#pragma once

#include "core/twain.h"

// The temporary path followed by "\QL_TWAIN\"; the doubled separator is
// kept, as the UI engine forms the folder the same way. False and an empty
// buffer when the folder does not fit into length bytes.
bool GetPageFolder(DWORD length, char* buffer);

enum PageFileKind {
    PageFile,            // n: what the UI engine wrote
    JfifRewriteFile,     // n_n: a TIFF-wrapped page rewritten as JFIF
    InversionJfifFile,   // n_n.jpg: the JFIF source of an inversion
    InvertedBitmapFile,  // n__: the inverted page saved as BMP
    TransferFile,        // twrcvimg.bmp: the copy a transfer reads
    EarlierTransferFile  // twrcvimg.old: the one before, until its transfer has ended
};

// Names in the page folder for page n, used unchanged (0 is a page too).
// Narrow names take 260 bytes, wide ones 260 units. A name that would not
// fit is refused: false and an empty buffer, never a truncated path.
bool FormatPageName(PageFileKind kind, TW_INT32 page, char* name);
bool FormatPageNameW(PageFileKind kind, TW_INT32 page, wchar_t* name);

// A narrow path in the system code page widened into 260 units; false and
// an empty buffer when it does not convert or fit.
bool WidenPath(const char* narrow, wchar_t* wide);
