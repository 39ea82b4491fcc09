#include "floor_meter.h"

#include <string.h>

#include <objidl.h>
#include <gdiplus.h>

#include <vector>

#include "page_meter.h"

namespace {

DWORD PaletteEntries(WORD bitCount)
{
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
    file.bfType = 0x4D42;   // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info) + entries * sizeof(RGBQUAD);
    file.bfSize = file.bfOffBits + pixelBytes;
    std::vector<BYTE> bytes(file.bfSize);
    memcpy(&bytes[0], &file, sizeof(file));
    memcpy(&bytes[sizeof(file)], &info, sizeof(info));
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

// One read of the whole file into a fresh moveable block; the block is
// freed after the clock stops. Negative when the read failed.
double TimeOneRead(const std::string& path)
{
    double start = NowMs();
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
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

// GDI+ loads the file, is asked its width, and lets it go, as a reader
// that only wants the size would. Negative when it cannot load it.
double TimeGdiplusLoad(const std::string& path)
{
    wchar_t widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH) == 0)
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

double MedianOf(int samples, double (*measure)(const std::string&), const std::string& path)
{
    std::vector<double> values;
    for (int i = 0; i < samples; ++i) {
        double ms = measure(path);
        if (ms < 0)
            return -1.0;
        values.push_back(ms);
    }
    return Median(values);
}

} // namespace

DWORD DibRowBytes(LONG width, WORD bitCount)
{
    return ((static_cast<DWORD>(width) * bitCount + 31) / 32) * 4;
}

bool MeasureFloor(const std::string& folder, WORD bitCount, LONG width, LONG height, int samples,
                  PageFloor* floor)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + "floor" + std::to_string(bitCount) + ".bmp";
    if (!WriteBitmapFile(path, bitCount, width, height))
        return false;
    floor->bitCount = bitCount;
    floor->pixelBytes = DibRowBytes(width, bitCount) * static_cast<DWORD>(height);
    floor->fileBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) +
                       PaletteEntries(bitCount) * sizeof(RGBQUAD) + floor->pixelBytes;
    floor->readMs = MedianOf(samples, TimeOneRead, path);
    Gdiplus::GdiplusStartupInput startup;
    ULONG_PTR token = 0;
    floor->gdiplusLoadMs = -1.0;
    if (Gdiplus::GdiplusStartup(&token, &startup, nullptr) == Gdiplus::Ok) {
        floor->gdiplusLoadMs = MedianOf(samples, TimeGdiplusLoad, path);
        Gdiplus::GdiplusShutdown(token);
    }
    DeleteFileA(path.c_str());
    if (floor->readMs < 0)
        return false;

    // Both arrays touched first: this is the copy alone.
    std::vector<BYTE> from(floor->pixelBytes, 0x5A);
    std::vector<BYTE> to(floor->pixelBytes, 0);
    std::vector<double> copies;
    for (int i = 0; i < samples; ++i) {
        double start = NowMs();
        memcpy(to.data(), from.data(), floor->pixelBytes);
        copies.push_back(NowMs() - start);
    }
    floor->memcpyMs = Median(copies);
    return to[floor->pixelBytes - 1] == 0x5A;
}
