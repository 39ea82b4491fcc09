// The native transfer of a page as a DIB handle, and the pending-transfer
// triplet that ends a transfer and walks the UI engine through the job.
#pragma once

#include "entry/triplet.h"

TW_UINT16 ImageNativeXferMsg(TripletCall* call);   // DG_IMAGE / DAT_IMAGENATIVEXFER
TW_UINT16 PendingXfersMsg(TripletCall* call);      // DG_CONTROL / DAT_PENDINGXFERS

// Waits, dispatching the thread's messages, until the next page-arrival
// message has been handled or no further page can come. True when a
// page-arrival message ended the wait.
bool WaitForPageArrival();
