// The native transfer of a page as a DIB handle.
#pragma once

#include "core/triplet.h"

TW_UINT16 ImageNativeXferMsg(TripletCall* call);   // DG_IMAGE / DAT_IMAGENATIVEXFER
