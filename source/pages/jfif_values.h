// A JFIF page's image values read from its markers, without decoding it.
#pragma once

#include "pages/page_values.h"

// The values GDI+ gives for a JFIF file, taken from its markers alone: a
// JFIF APP0 segment (the last, when there are more) in dots per inch or per
// centimetre with both densities set, then a baseline, extended or progressive 8-bit frame of one (grey)
// or three (colour) components, before the first scan and within the
// file's first 64 KiB. False for any other file, which is left to GDI+.
bool ReadJfifPageValues(const char* path, PageImageValues* values);
