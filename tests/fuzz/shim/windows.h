// The few Win32 types and calls the source's parsers use, for a native
// 32-bit build under the fuzzer. Layouts are those of 32-bit Windows; the
// calls are implemented in win32_shim.cpp over POSIX files and exact-size
// allocations.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if !defined(__i386__)
#error "the shim keeps Windows' 32-bit sizes: build with -m32"
#endif

#define WINAPI __attribute__((stdcall))
#define CALLBACK WINAPI
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned int UINT;
typedef unsigned long ULONG;
typedef unsigned long ULONG_PTR;
typedef long LONG_PTR;
typedef unsigned long long ULONGLONG;
typedef char CHAR;
typedef wchar_t WCHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef struct ShimModule* HMODULE;
typedef HMODULE HINSTANCE;
typedef struct ShimWindow* HWND;
typedef int HFILE;
typedef LONG_PTR (WINAPI* FARPROC)();
typedef UINT WPARAM;
typedef LONG LPARAM;
typedef LONG LRESULT;

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(void*) == 4,
              "32-bit Windows sizes");

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

#define BI_RGB 0
#define BI_BITFIELDS 3

// The colour-space end points are nine LONGs here; nothing reads them.
struct BITMAPV5HEADER {
    DWORD bV5Size;
    LONG bV5Width;
    LONG bV5Height;
    WORD bV5Planes;
    WORD bV5BitCount;
    DWORD bV5Compression;
    DWORD bV5SizeImage;
    LONG bV5XPelsPerMeter;
    LONG bV5YPelsPerMeter;
    DWORD bV5ClrUsed;
    DWORD bV5ClrImportant;
    DWORD bV5RedMask;
    DWORD bV5GreenMask;
    DWORD bV5BlueMask;
    DWORD bV5AlphaMask;
    DWORD bV5CSType;
    LONG bV5Endpoints[9];
    DWORD bV5GammaRed;
    DWORD bV5GammaGreen;
    DWORD bV5GammaBlue;
    DWORD bV5Intent;
    DWORD bV5ProfileData;
    DWORD bV5ProfileSize;
    DWORD bV5Reserved;
};

static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40 &&
                  sizeof(BITMAPCOREHEADER) == 12 && sizeof(RGBTRIPLE) == 3 &&
                  sizeof(BITMAPV5HEADER) == 124,
              "bitmap header layouts");

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

// Files.
HFILE WINAPI _lopen(LPCSTR path, int mode);
UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count);
LONG WINAPI _llseek(HFILE file, LONG offset, int origin);
HFILE WINAPI _lclose(HFILE file);
HANDLE WINAPI FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found);
BOOL WINAPI FindClose(HANDLE search);
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                                      LPSTR value, DWORD size, LPCSTR path);
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR section, LPSTR entries, DWORD size, LPCSTR path);

// Global memory.
HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes);
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL memory, size_t bytes, UINT flags);
LPVOID WINAPI GlobalLock(HGLOBAL memory);
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);
size_t WINAPI GlobalSize(HGLOBAL memory);

// Folders, version and run-time libraries (shell32 alone).
BOOL WINAPI GetVersionExA(OSVERSIONINFOA* version);
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);
HMODULE WINAPI LoadLibraryA(LPCSTR name);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
BOOL WINAPI FreeLibrary(HMODULE module);

// The trace's file, environment, clock and lock (trace.cpp; a fuzz target
// never switches the trace on, but the source's files link against it).
#define FILE_APPEND_DATA 0x0004
#define FILE_SHARE_READ 0x0001
#define FILE_SHARE_WRITE 0x0002
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_NORMAL 0x80

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Room for a POSIX mutex, which the shim keeps inside.
struct CRITICAL_SECTION {
    alignas(8) BYTE opaque[64];
};

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, void* security,
                          DWORD disposition, DWORD attributes, HANDLE templateFile);
BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written,
                      void* overlapped);
BOOL WINAPI CloseHandle(HANDLE handle);
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
void WINAPI GetLocalTime(SYSTEMTIME* time);
DWORD WINAPI GetCurrentThreadId();
void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section);
void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section);
void WINAPI EnterCriticalSection(CRITICAL_SECTION* section);
void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section);

// The shim's own controls for the fuzz targets.
// The folder the shell reports for every CSIDL (created by the target).
void ShimSetShellFolder(const char* folder);
// Windows paths of the source mapped to POSIX ones (backslashes become slashes).
void ShimPosixPath(const char* windowsPath, char* posixPath, size_t size);
// Global blocks larger than this fail, as a full address space would.
const size_t shimGlobalLimit = 64u * 1024 * 1024;
// Global blocks allocated and not yet freed.
size_t ShimLiveGlobalBlocks();
// The largest size a global block was asked for (granted or not) since the
// last call; the next call starts again from zero.
size_t ShimTakeLargestGlobalRequest();
