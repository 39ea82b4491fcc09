// The buffered memory transfer: the page in strips of whole rows, copied
// into the application's buffer from the top of the page down.
#pragma once

#include "entry/triplet.h"

TW_UINT16 ImageMemXferMsg(TripletCall* call);   // DG_IMAGE / DAT_IMAGEMEMXFER
