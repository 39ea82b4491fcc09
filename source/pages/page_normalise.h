// Brings each page the UI engine reports into the form the transfers read
// (a TIFF-wrapped JPEG rewritten, an inverted page stored as BMP) and takes
// the current image values from it. Runs with GDI+ started.
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include "core/twain.h"
#include "pages/page_values.h"

// Handles page n as it arrives; nothing is reported, whatever happens.
void ProcessArrivedPage(TW_INT32 page);

// The values GDI+ gives for a loaded image: pixel type (when its format
// maps to one), resolutions and size.
PageImageValues PageValuesOfImage(Gdiplus::GpImage* image);
// Records them as the current image values.
void ReadPageImageValues(Gdiplus::GpImage* image);

// Replaces page file n by a BMP with every pixel byte complemented.
void InvertPageToBitmap(TW_INT32 page);

extern const WCHAR bitmapMimeType[];

// Position of the first installed encoder whose MIME type equals the text
// exactly, its CLSID copied out; -1 when there is none.
int FindEncoderClsid(const WCHAR* mimeType, CLSID* clsid);
