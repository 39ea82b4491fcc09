// Writes one page file of the simulated engine: a generated test pattern as
// a Windows bitmap file, or as a JPEG in the minimal little-endian TIFF
// wrapper that scanner types 1 and 2 deliver, or a copy of a given file.
#pragma once

#include "job_file.h"

bool WritePage(const PagePlan& page, bool tiffJpeg, const char* path);
