/*
 * Measures what reading, copying or loading a bitmap of a page's size costs on this machine.
 * WriteFloorFile makes the bitmap and fills in the FloorFile that the three timing functions take.
 * The read and the GDI+ load open the file by its path, while the copy needs only the pixel byte
 * count and works on two arrays kept between calls. Times are in milliseconds, and -1.0 marks a
 * measurement that failed.
 */
#include "floor_meter.h"

#include <string.h>

#include <objidl.h>
#include <gdiplus.h>

#include <vector>

#include "page_meter.h"

namespace {

const WORD bitmapFileType = 0x4D42;   // "BM"

DWORD PaletteEntries(WORD bitCount)
{
    // Depths of 1, 4 and 8 bits give 2, 16 and 256 colours; deeper bitmaps carry no palette.
    return bitCount <= 8 ? (1u << bitCount) : 0;
}

bool WriteBitmapFile(const std::string& path, WORD bitCount, LONG width, LONG height)
{
    DWORD entries = PaletteEntries(bitCount);
    DWORD pixelBytes = DibRowBytes(width, bitCount) * static_cast<DWORD>(height);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = bitCount;
    info.biSizeImage = pixelBytes;
    info.biClrUsed = entries;
    BITMAPFILEHEADER file = {};
    file.bfType = bitmapFileType;
    // The pixels start after both headers and the palette: 14 + 40 + 256 * 4 = 1078 at 8 bits, 54
    // at 24 bits.
    file.bfOffBits = sizeof(file) + sizeof(info) + entries * sizeof(RGBQUAD);
    file.bfSize = file.bfOffBits + pixelBytes;
    std::vector<BYTE> bytes(file.bfSize);
    memcpy(&bytes[0], &file, sizeof(file));
    memcpy(&bytes[sizeof(file)], &info, sizeof(info));
    // Only the pixel bytes get the pattern; the palette entries before them stay zero.
    for (DWORD i = file.bfOffBits; i < file.bfSize; ++i)
        bytes[i] = static_cast<BYTE>(i * 7);
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool whole = WriteFile(handle, bytes.data(), file.bfSize, &written, nullptr) &&
                 written == file.bfSize;
    CloseHandle(handle);
    return whole;
}

// The arrays of the memcpy floor, as large as the largest page asked so far.
std::vector<BYTE> copyFrom;
std::vector<BYTE> copyTo;

} // namespace

DWORD DibRowBytes(LONG width, WORD bitCount)
{
    // Rounds the row's bits up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, (240 +
    // 31) / 32 = 8 words, so 32 bytes.
    return ((static_cast<DWORD>(width) * bitCount + 31) / 32) * 4;
}

bool WriteFloorFile(const std::string& folder, WORD bitCount, LONG width, LONG height,
                    FloorFile* file)
{
    // The result is not checked, because the call also fails when the folder already exists. A
    // folder that is really missing shows up when the file cannot be created.
    CreateDirectoryA(folder.c_str(), nullptr);
    file->bitCount = bitCount;
    file->pixelBytes = DibRowBytes(width, bitCount) * static_cast<DWORD>(height);
    // The same sum as bfSize in WriteBitmapFile; the two must change together.
    file->fileBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) +
                      PaletteEntries(bitCount) * sizeof(RGBQUAD) + file->pixelBytes;
    file->path = folder + "floor" + std::to_string(bitCount) + ".bmp";
    return WriteBitmapFile(file->path, bitCount, width, height);
}

// The block is freed after the clock stops.
double TimeFloorRead(const FloorFile& file)
{
    // The clock covers opening, allocating, reading and closing.
    double start = NowMs();
    HANDLE handle = CreateFileA(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1.0;
    DWORD size = GetFileSize(handle, nullptr);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* bytes = block != nullptr ? GlobalLock(block) : nullptr;
    DWORD read = 0;
    bool whole = bytes != nullptr && ReadFile(handle, bytes, size, &read, nullptr) && read == size;
    if (bytes != nullptr)
        GlobalUnlock(block);
    CloseHandle(handle);
    double elapsed = NowMs() - start;
    if (block != nullptr)
        GlobalFree(block);
    return whole ? elapsed : -1.0;
}

double TimeFloorCopy(const FloorFile& file)
{
    // Both arrays touched first: this is the copy alone.
    if (copyFrom.size() < file.pixelBytes) {
        // Assigning writes every byte, so the memory is in place before the clock starts. The
        // arrays only grow, and a smaller page uses their first bytes.
        copyFrom.assign(file.pixelBytes, 0x5A);
        copyTo.assign(file.pixelBytes, 0);
    }
    double start = NowMs();
    memcpy(copyTo.data(), copyFrom.data(), file.pixelBytes);
    double elapsed = NowMs() - start;
    // Reads the last copied byte, so pixelBytes must be at least 1.
    return copyTo[file.pixelBytes - 1] == copyFrom[file.pixelBytes - 1] ? elapsed : -1.0;
}

// GDI+ loads the file, is asked its width, and lets it go, as a reader
// that only wants the size would.
double TimeGdiplusLoad(const FloorFile& file)
{
    wchar_t widePath[MAX_PATH];
    // The length of -1 converts the terminating null too, so a path that does not fit in MAX_PATH
    // with it fails here.
    if (MultiByteToWideChar(CP_ACP, 0, file.path.c_str(), -1, widePath, MAX_PATH) == 0)
        return -1.0;
    double start = NowMs();
    Gdiplus::GpImage* image = nullptr;
    if (Gdiplus::DllExports::GdipLoadImageFromFile(widePath, &image) != Gdiplus::Ok)
        return -1.0;
    UINT width = 0;
    Gdiplus::DllExports::GdipGetImageWidth(image, &width);
    Gdiplus::DllExports::GdipDisposeImage(image);
    return NowMs() - start;
}
