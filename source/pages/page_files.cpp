#include "pages/page_files.h"

#include <stdio.h>
#include <string.h>

#include "config/platform_folders.h"

namespace {

const char pageFolderSuffix[] = "\\QL_TWAIN\\";

struct PageNameFormat {
    PageFileKind kind;
    const char* narrow;
    const wchar_t* wide;   // "%S" widens the narrow folder through the locale
};

// Every format takes the folder and then the page number as many times as
// it names it; surplus arguments are ignored.
const PageNameFormat pageNameFormats[] = {
    {PageFile, "%s%d", L"%S%d"},
    {JfifRewriteFile, "%s%d_%d", L"%S%d_%d"},
    {InversionJfifFile, "%s%d_%d.jpg", L"%S%d_%d.jpg"},
    {InvertedBitmapFile, "%s%d__", L"%S%d__"},
    {TransferFile, "%stwrcvimg.bmp", L"%Stwrcvimg.bmp"},
};

const PageNameFormat* FindPageNameFormat(PageFileKind kind)
{
    for (const PageNameFormat& format : pageNameFormats) {
        if (format.kind == kind)
            return &format;
    }
    return nullptr;
}

} // namespace

bool GetPageFolder(DWORD length, char* buffer)
{
    if (length == 0)
        return false;
    DWORD written = GetTempFolder(length, buffer);
    if (written == 0 || written + sizeof(pageFolderSuffix) > length) {
        buffer[0] = '\0';
        return false;
    }
    memcpy(buffer + written, pageFolderSuffix, sizeof(pageFolderSuffix));
    return true;
}

bool FormatPageName(PageFileKind kind, TW_INT32 page, char* name)
{
    name[0] = '\0';
    const PageNameFormat* format = FindPageNameFormat(kind);
    char folder[pathBufferSize];
    if (format == nullptr || !GetPageFolder(pathBufferSize, folder))
        return false;
    int number = static_cast<int>(page);
    int length = snprintf(name, pathBufferSize, format->narrow, folder, number, number);
    if (length < 0 || static_cast<DWORD>(length) >= pathBufferSize) {
        name[0] = '\0';
        return false;
    }
    return true;
}

bool FormatPageNameW(PageFileKind kind, TW_INT32 page, wchar_t* name)
{
    name[0] = L'\0';
    const PageNameFormat* format = FindPageNameFormat(kind);
    char folder[pathBufferSize];
    if (format == nullptr || !GetPageFolder(pathBufferSize, folder))
        return false;
    int number = static_cast<int>(page);
    // The run-time library's own wide formatting: it gives "%S" the narrow
    // meaning and reports a result that does not fit as negative.
    int length = _snwprintf(name, pathBufferSize, format->wide, folder, number, number);
    if (length < 0 || static_cast<DWORD>(length) >= pathBufferSize) {
        name[0] = L'\0';
        return false;
    }
    return true;
}
