// Colour and compression triplets: the palette of the prepared DIB, and
// response curves, CIE description and JPEG settings that change nothing.
#pragma once

#include "core/triplet.h"

TW_UINT16 Palette8Msg(TripletCall* call);         // DG_IMAGE / DAT_PALETTE8
TW_UINT16 GrayResponseMsg(TripletCall* call);     // DG_IMAGE / DAT_GRAYRESPONSE
TW_UINT16 RGBResponseMsg(TripletCall* call);      // DG_IMAGE / DAT_RGBRESPONSE
TW_UINT16 CIEColorMsg(TripletCall* call);         // DG_IMAGE / DAT_CIECOLOR
TW_UINT16 JPEGCompressionMsg(TripletCall* call);  // DG_IMAGE / DAT_JPEGCOMPRESSION
