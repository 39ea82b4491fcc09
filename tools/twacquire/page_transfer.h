// Receiving one page from the source, natively or in memory strips, and
// saving it as a BMP file.
#pragma once

#include <string>

#include "core/twain.h"

enum class PageOutcome { Saved, Cancelled, Failed };

struct PageReceipt {
    PageOutcome outcome;
    DWORD bytes;            // image data received (the pixel array)
};

// Settings a memory transfer needs, asked of the source before it is enabled.
struct MemoryTransferSetup {
    TW_UINT32 bufferSize;   // the source's preferred strip buffer size
    bool vanilla;           // ICAP_PIXELFLAVOR: 0 is white rather than black
};

// DG_IMAGE / DAT_IMAGENATIVEXFER: the DIB handle, written out and freed.
PageReceipt ReceiveNativePage(const std::string& path);

// DG_IMAGE / DAT_IMAGEMEMXFER: strips into one top-down page, written
// bottom-up. `progressLabel` prefixes the progress shown on a terminal.
PageReceipt ReceiveMemoryPage(const TW_IMAGEINFO& info, const MemoryTransferSetup& setup,
                              const std::string& path, const std::string& progressLabel);

// Asks DAT_SETUPMEMXFER and ICAP_PIXELFLAVOR; false (reported) on failure.
bool ReadMemoryTransferSetup(MemoryTransferSetup* setup);
