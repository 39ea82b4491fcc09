// What the page to be transferred looks like and where it lies.
#pragma once

#include "core/triplet.h"

TW_UINT16 ImageInfoMsg(TripletCall* call);     // DG_IMAGE / DAT_IMAGEINFO
TW_UINT16 ImageLayoutMsg(TripletCall* call);   // DG_IMAGE / DAT_IMAGELAYOUT
