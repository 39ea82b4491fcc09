#include "pages/page_files.h"

#include <stdio.h>
#include <string.h>

#include "config/platform_folders.h"

namespace {

const char pageFolderSuffix[] = "\\QL_TWAIN\\";

struct PageNameFormat {
    PageFileKind kind;
    const char* format;
};

// Every format takes the folder and then the page number as many times as
// it names it; surplus arguments are ignored.
const PageNameFormat pageNameFormats[] = {
    {PageFile, "%s%d"},
    {JfifRewriteFile, "%s%d_%d"},
    {InversionJfifFile, "%s%d_%d.jpg"},
    {InvertedBitmapFile, "%s%d__"},
    {TransferFile, "%stwrcvimg.bmp"},
    {EarlierTransferFile, "%stwrcvimg.old"},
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
    int length = snprintf(name, pathBufferSize, format->format, folder, number, number);
    if (length < 0 || static_cast<DWORD>(length) >= pathBufferSize) {
        name[0] = '\0';
        return false;
    }
    return true;
}

bool FormatPageNameW(PageFileKind kind, TW_INT32 page, wchar_t* name)
{
    char narrow[pathBufferSize];
    name[0] = L'\0';
    return FormatPageName(kind, page, narrow) && WidenPath(narrow, name);
}

bool WidenPath(const char* narrow, wchar_t* wide)
{
    // The code page of the "A" functions the narrow path came from; the C
    // run-time's locale is the host application's and is left alone.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow, -1, wide, pathBufferSize) == 0) {
        wide[0] = L'\0';
        return false;
    }
    return true;
}
