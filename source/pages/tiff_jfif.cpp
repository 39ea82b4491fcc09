#include "pages/tiff_jfif.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

typedef unsigned char Byte;
typedef unsigned long Dword;

const Byte littleEndianMark[2] = {0x49, 0x49};     // "II"
const Byte tiffMagic[2] = {0x2A, 0x00};            // 42
const long tiffHeaderSize = 8;
const Dword headerIfdOffset = 8;                   // layout A: IFD right after the header
const long ifdCountSize = 2;
const long ifdEntrySize = 12;
const long nextIfdOffsetSize = 4;
const long entryTypeAndCountSize = 6;              // skipped between tag and value offset
const Byte xResolutionTag[2] = {0x1A, 0x01};       // 0x011A, little-endian
const Byte yResolutionTag[2] = {0x1B, 0x01};       // 0x011B
const size_t layoutBSkippedBytes = 2;               // the data's own start of image

// Start of image, then an APP0 segment: length 16, "JFIF", version 1.02,
// dots per inch, the two densities (filled in), no thumbnail.
const size_t jfifStartSize = 20;
const size_t xDensityAt = 14;
const size_t yDensityAt = 16;
const Byte jfifStart[jfifStartSize] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46,
    0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

struct RewriteWork {
    FILE* input;
    FILE* output;
    Byte* data;
};

bool ReadExactly(FILE* file, void* buffer, size_t length)
{
    return fread(buffer, 1, length, file) == length;
}

bool ReadLittleEndian(FILE* file, size_t size, Dword* value)
{
    Byte bytes[4];
    if (!ReadExactly(file, bytes, size))
        return false;
    *value = 0;
    for (size_t i = size; i > 0; --i)
        *value = (*value << 8) | bytes[i - 1];
    return true;
}

// Reads 2-byte units from the current position until one equals the tag;
// the position then lies just after it.
bool ScanForTag(FILE* file, const Byte tag[2])
{
    Byte unit[2];
    while (ReadExactly(file, unit, sizeof(unit))) {
        if (unit[0] == tag[0] && unit[1] == tag[1])
            return true;
    }
    return false;
}

// The file offset of a resolution entry's rational, found by scanning on.
bool FindResolutionValue(FILE* file, const Byte tag[2], Dword* valueOffset)
{
    return ScanForTag(file, tag) && fseek(file, entryTypeAndCountSize, SEEK_CUR) == 0 &&
           ReadLittleEndian(file, 4, valueOffset);
}

// The numerator of the rational at the offset: dots per inch.
bool ReadNumerator(FILE* file, Dword valueOffset, Dword* numerator)
{
    return valueOffset <= static_cast<Dword>(LONG_MAX) &&
           fseek(file, static_cast<long>(valueOffset), SEEK_SET) == 0 &&
           ReadLittleEndian(file, 4, numerator);
}

void PutDensity(Byte* at, Dword numerator)
{
    at[0] = static_cast<Byte>((numerator >> 8) & 0xFF);
    at[1] = static_cast<Byte>(numerator & 0xFF);
}

int RewriteOpened(RewriteWork* work, const char* outputName)
{
    FILE* input = work->input;
    Byte mark[2];
    if (!ReadExactly(input, mark, sizeof(mark)) || memcmp(mark, littleEndianMark, 2) != 0)
        return TiffJfifNotLittleEndianTiff;
    if (!ReadExactly(input, mark, sizeof(mark)) || memcmp(mark, tiffMagic, 2) != 0)
        return TiffJfifNotLittleEndianTiff;
    Dword ifdOffset = 0;
    if (!ReadLittleEndian(input, 4, &ifdOffset))
        return TiffJfifNotLittleEndianTiff;

    if (fseek(input, 0, SEEK_END) != 0)
        return TiffJfifInputEnded;
    long long fileSize = ftell(input);
    if (fileSize < 0 || fseek(input, tiffHeaderSize, SEEK_SET) != 0)
        return TiffJfifInputEnded;

    // Layout A: the data follow the IFD to the end of the file. Layout B:
    // they lie between the header and the IFD.
    bool layoutA = ifdOffset == headerIfdOffset;
    long long dataStart = tiffHeaderSize;
    long long dataLength = static_cast<long long>(ifdOffset) - tiffHeaderSize;
    if (layoutA) {
        Dword count = 0;
        if (!ReadLittleEndian(input, ifdCountSize, &count))
            return TiffJfifInputEnded;
        dataStart = tiffHeaderSize + ifdCountSize + ifdEntrySize * static_cast<long long>(count) +
                    nextIfdOffsetSize;
        dataLength = fileSize - dataStart;
    }
    if (dataLength < 0)
        return TiffJfifNoMemory;
    // An IFD beyond the end leaves data that were never written, and no
    // tags: nothing is allocated for bytes the file does not hold.
    if (dataStart + dataLength > fileSize)
        return TiffJfifInputEnded;
    size_t length = static_cast<size_t>(dataLength);
    work->data = static_cast<Byte*>(malloc(length > 0 ? length : 1));
    if (work->data == nullptr)
        return TiffJfifNoMemory;

    if (fseek(input, static_cast<long>(dataStart), SEEK_SET) != 0 ||
        !ReadExactly(input, work->data, length))
        return TiffJfifInputEnded;
    // Layout A scans its tags from the start of the file, layout B from the IFD.
    if (layoutA && fseek(input, 0, SEEK_SET) != 0)
        return TiffJfifInputEnded;

    Dword xValueOffset = 0;
    Dword yValueOffset = 0;
    if (!FindResolutionValue(input, xResolutionTag, &xValueOffset) ||
        !FindResolutionValue(input, yResolutionTag, &yValueOffset))
        return TiffJfifInputEnded;
    Dword xNumerator = 0;
    Dword yNumerator = 0;
    if (!ReadNumerator(input, xValueOffset, &xNumerator) ||
        !ReadNumerator(input, yValueOffset, &yNumerator))
        return TiffJfifInputEnded;

    work->output = fopen(outputName, "wb");
    if (work->output == nullptr)
        return TiffJfifOutputUncreated;
    Byte start[jfifStartSize];
    memcpy(start, jfifStart, jfifStartSize);
    PutDensity(start + xDensityAt, xNumerator);
    PutDensity(start + yDensityAt, yNumerator);
    if (fwrite(start, 1, jfifStartSize, work->output) != jfifStartSize)
        return TiffJfifOutputUncreated;
    // Layout B's data begin with their own start of image, which the JFIF
    // start replaces.
    const Byte* jpeg = work->data;
    size_t jpegLength = length;
    if (!layoutA) {
        size_t skipped = length < layoutBSkippedBytes ? length : layoutBSkippedBytes;
        jpeg += skipped;
        jpegLength -= skipped;
    }
    if (jpegLength > 0 && fwrite(jpeg, 1, jpegLength, work->output) != jpegLength)
        return TiffJfifOutputUncreated;
    return TiffJfifWritten;
}

} // namespace

int RewriteTiffJpegAsJfif(const char* inputName, const char* outputName)
{
    if (strcmp(inputName, outputName) == 0)
        return TiffJfifSameName;
    RewriteWork work = {fopen(inputName, "rb"), nullptr, nullptr};
    if (work.input == nullptr)
        return TiffJfifInputUnopened;
    int result = RewriteOpened(&work, outputName);
    fclose(work.input);
    // The close writes what the buffer still holds: a full disk may show
    // only here. An output not written whole is not left to pass for a page.
    if (work.output != nullptr) {
        if (fclose(work.output) != 0 && result == TiffJfifWritten)
            result = TiffJfifOutputUncreated;
        if (result != TiffJfifWritten)
            remove(outputName);
    }
    free(work.data);
    return result;
}
