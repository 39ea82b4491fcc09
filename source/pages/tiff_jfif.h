// Rewrites a JPEG page in the UI engine's minimal TIFF wrapper as a plain
// JFIF file, which GDI+ can open.
#pragma once

enum TiffJfifResult {
    TiffJfifWritten = 0,
    TiffJfifInputUnopened = 1,
    TiffJfifOutputUncreated = 2,   // also an output that could not be written whole
    TiffJfifNoMemory = 3,          // also a data length below zero
    TiffJfifNotLittleEndianTiff = 4,
    TiffJfifSameName = 5,
    TiffJfifInputEnded = 6         // the input ends before a tag, value or its data
};

// Writes outputName (created or truncated) only on TiffJfifWritten; a
// failed write or close removes the output it made, every other result
// leaves it untouched. The input is never deleted here.
int RewriteTiffJpegAsJfif(const char* inputName, const char* outputName);
