// Counts the GDI+ image loads (each a whole decode under Wine's GDI+) and
// saves that a loaded module makes, by routing its imports of the GDI+
// functions that make an image from a file or stream, or save one, through
// counters.
#pragma once

#include <windows.h>

struct GdiplusCounts {
    long decodes;       // loads that gave an image
    long failedLoads;   // loads that did not
    long encodes;       // saves
};

// The number of import slots routed through the counters (0: the module
// imports none of them, or its imports could not be rewritten).
int CountGdiplusCalls(HMODULE module);
GdiplusCounts GdiplusCallsSoFar();
GdiplusCounts operator-(const GdiplusCounts& after, const GdiplusCounts& before);
