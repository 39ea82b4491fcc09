// BMP files from a native transfer's packed DIB and from assembled strips.
#include "bitmap_file.h"

#include <stdio.h>
#include <string.h>

namespace {

const WORD bitmapFileType = 0x4D42;   // "BM"
const DWORD bitfieldsMaskBytes = 3 * sizeof(DWORD);

bool WriteWholeFile(const std::string& path, const std::vector<const void*>& parts,
                    const std::vector<size_t>& sizes, std::string* error)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + path;
        return false;
    }
    bool written = true;
    // parts and sizes belong together by index. A size of 0 is skipped without touching its
    // pointer, which may be null for an empty palette.
    for (size_t i = 0; i < parts.size() && written; ++i)
        written = sizes[i] == 0 || fwrite(parts[i], 1, sizes[i], file) == sizes[i];
    // fclose stands first so that the file is closed even after a failed write. It also flushes
    // the buffer, so a full disk may show up only here.
    written = fclose(file) == 0 && written;
    if (!written)
        *error = "cannot write " + path;
    return written;
}

BITMAPFILEHEADER FileHeaderFor(DWORD headerAndTable, DWORD pixelBytes)
{
    BITMAPFILEHEADER header = {};
    // The pixels start after both headers and the table: 14 + 40 = 54 for a 24-bit page without a
    // table, 1078 with 256 colours.
    header.bfType = bitmapFileType;
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + headerAndTable;
    header.bfSize = header.bfOffBits + pixelBytes;
    return header;
}

// Colour-table bytes that follow a DIB header, as the header describes them.
DWORD ColourTableBytes(const BITMAPINFOHEADER& info)
{
    // A count of 0 means a full table up to 8 bits, so 8 bits give 256 entries or 1024 bytes, and
    // no table above that.
    DWORD entries = info.biClrUsed;
    if (entries == 0 && info.biBitCount <= 8)
        entries = 1u << info.biBitCount;
    DWORD bytes = entries * sizeof(RGBQUAD);
    // The three colour masks follow the header only when it is the 40-byte one; longer headers
    // hold them inside biSize.
    if (info.biCompression == BI_BITFIELDS && info.biSize == sizeof(BITMAPINFOHEADER))
        bytes += bitfieldsMaskBytes;
    return bytes;
}

} // namespace

// Rows are padded to whole 4-byte units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
// units, 32 bytes.
DWORD DibRowBytes(LONG width, WORD bitsPerPixel)
{
    return ((static_cast<DWORD>(width) * bitsPerPixel + 31) / 32) * 4;
}

bool WritePackedDibFile(const std::string& path, const BYTE* dib, SIZE_T available,
                        DWORD* pixelBytes, std::string* error)
{
    BITMAPINFOHEADER info;
    if (available < sizeof(info)) {
        *error = "the DIB is too short for its header";
        return false;
    }
    memcpy(&info, dib, sizeof(info));
    if (info.biSize < sizeof(info) || info.biWidth <= 0 || info.biHeight == 0 ||
        info.biBitCount == 0) {
        *error = "the DIB header is not one of a bitmap";
        return false;
    }
    DWORD headerAndTable = info.biSize + ColourTableBytes(info);
    // A negative height marks a top-down DIB. The sign stays in the header that is written, so the
    // rows need no reordering.
    LONG rows = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    // Computed for uncompressed pixels because biSizeImage may be 0 there; for compressed ones the
    // header's figure is the only source.
    DWORD pixels = info.biCompression == BI_RGB || info.biCompression == BI_BITFIELDS
                       ? DibRowBytes(info.biWidth, info.biBitCount) * static_cast<DWORD>(rows)
                       : info.biSizeImage;
    // Added in 64 bits, as the sum of two DWORDs could wrap and pass the test.
    if (static_cast<unsigned long long>(headerAndTable) + pixels > available) {
        *error = "the DIB is shorter than its header says";
        return false;
    }
    BITMAPFILEHEADER file = FileHeaderFor(headerAndTable, pixels);
    *pixelBytes = pixels;
    return WriteWholeFile(path, {&file, dib}, {sizeof(file), headerAndTable + pixels}, error);
}

bool WriteStripImageFile(const std::string& path, const StripImage& image, std::string* error)
{
    // image.rows must hold the rows top first, already padded to this length. Extra bytes at the
    // end are ignored.
    DWORD rowBytes = DibRowBytes(image.width, image.bitsPerPixel);
    DWORD pixels = rowBytes * static_cast<DWORD>(image.height);
    if (image.rows.size() < pixels) {
        *error = "the assembled page is shorter than its size";
        return false;
    }
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = image.width;
    info.biHeight = image.height;   // bottom-up, as most readers expect
    info.biPlanes = 1;
    info.biBitCount = image.bitsPerPixel;
    info.biCompression = BI_RGB;
    info.biSizeImage = pixels;
    info.biXPelsPerMeter = image.xPelsPerMeter;
    info.biYPelsPerMeter = image.yPelsPerMeter;
    // Must agree with tableBytes, since readers find the table's length from this count.
    info.biClrUsed = static_cast<DWORD>(image.palette.size());
    DWORD tableBytes = static_cast<DWORD>(image.palette.size() * sizeof(RGBQUAD));

    std::vector<BYTE> bottomUp(pixels);
    // Turns the rows over: with a height of 3, row 0 goes to offset 2 * rowBytes and row 2 to
    // offset 0.
    for (LONG row = 0; row < image.height; ++row)
        memcpy(&bottomUp[static_cast<size_t>(image.height - 1 - row) * rowBytes],
               &image.rows[static_cast<size_t>(row) * rowBytes], rowBytes);

    BITMAPFILEHEADER file = FileHeaderFor(sizeof(info) + tableBytes, pixels);
    return WriteWholeFile(path, {&file, &info, image.palette.data(), bottomUp.data()},
                          {sizeof(file), sizeof(info), tableBytes, pixels}, error);
}
