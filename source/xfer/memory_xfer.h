// The buffered memory transfer: the page in strips of whole rows, copied
// into the application's buffer from the top of the page down, and the
// buffer sizes it asks for.
#pragma once

#include "core/triplet.h"

TW_UINT16 ImageMemXferMsg(TripletCall* call);   // DG_IMAGE / DAT_IMAGEMEMXFER
TW_UINT16 SetupMemXferMsg(TripletCall* call);   // DG_CONTROL / DAT_SETUPMEMXFER
