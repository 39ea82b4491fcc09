/*
 * Runs the scanning program as a child process and turns what it leaves behind into values the
 * tests can compare. The source is copied to where the manager loads it, a run captures exit code
 * and printed text, and page files are decoded to 32-bit pixels. Install the source before a scan
 * and remove it afterwards. Folder strings keep their final backslash, because file names are
 * appended directly.
 */
#include "acquire_run.h"

#include <objidl.h>
#include <stdio.h>

#include <gdiplus.h>

#include "support/child_process.h"
#include "support/ds_harness.h"
#include "support/settings_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

const char managerSourcePath[] = "\\twain_32\\sane.ds";
const char outputSubfolder[] = "twacquire-e2e\\";
// The low three bytes of an ARGB value: XOR with them turns 0xFF102030 into 0xFFEFDFCF, leaving
// alpha alone.
const UINT32 colourBits = 0x00FFFFFF;

std::string ManagerSourcePath()
{
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + managerSourcePath;
}

std::string Hex(UINT32 value)
{
    char text[16];
    snprintf(text, sizeof(text), "%08X", value);
    return text;
}

} // namespace

bool InstallSourceForManager()
{
    // FALSE lets the copy replace a source that an earlier run left behind.
    return CopyFileA((ProgramFolder() + "QLTWAIN.ds").c_str(), ManagerSourcePath().c_str(),
                     FALSE) != 0;
}

void RemoveSourceForManager()
{
    DeleteFileA(ManagerSourcePath().c_str());
}

AcquireRun RunTwacquire(const std::string& arguments, DWORD waitMs)
{
    AcquireRun run;
    ChildProcess child;
    run.started = StartChild("twacquire.exe", arguments, &child);
    if (!run.started)
        return run;
    run.ended = ReadChildUntil(&child, "", waitMs);
    // A run stopped at the limit keeps exitCode 0, which equals AcquireCompleted, so check ended
    // before trusting the code.
    if (run.ended)
        GetExitCodeProcess(child.process, &run.exitCode);
    run.output = child.received;
    StopChild(&child);
    return run;
}

std::string FreshOutputFolder()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + outputSubfolder;
    // Pages of an earlier run must go first, since tests also check that no extra page file
    // exists.
    RemoveFolderTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string SavedPagePath(const std::string& folder, int page)
{
    char name[32];
    snprintf(name, sizeof(name), "page%03d.bmp", page);
    return folder + name;
}

bool DecodeImageFile(const std::string& path, DecodedImage* image)
{
    wchar_t widePath[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromFile(widePath, &bitmap) != Ok)
        return false;
    UINT width = 0;
    UINT height = 0;
    GdipGetImageWidth(bitmap, &width);
    GdipGetImageHeight(bitmap, &height);
    GpRect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    BitmapData data = {};
    bool decoded = false;
    // A failed size query leaves 0 here, so it ends as a decoding failure; image is written only
    // once the lock succeeds.
    if (width > 0 && height > 0 &&
        GdipBitmapLockBits(bitmap, &whole, ImageLockModeRead, PixelFormat32bppARGB, &data) == Ok) {
        image->width = width;
        image->height = height;
        image->pixels.resize(static_cast<size_t>(width) * height);
        // Rows are copied one at a time because Stride is a signed byte distance that need not
        // equal the row's length; the cast keeps the offset signed.
        for (UINT y = 0; y < height; ++y)
            memcpy(&image->pixels[static_cast<size_t>(y) * width],
                   static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                   width * sizeof(UINT32));
        GdipBitmapUnlockBits(bitmap, &data);
        decoded = true;
    }
    // Reached after a failed lock too, so the bitmap is released on both outcomes.
    GdipDisposeImage(bitmap);
    return decoded;
}

DecodedImage Inverted(const DecodedImage& image)
{
    DecodedImage inverted = image;
    for (UINT32& pixel : inverted.pixels)
        pixel ^= colourBits;
    return inverted;
}

::testing::AssertionResult SamePixels(const DecodedImage& expected, const DecodedImage& actual)
{
    // Equal sizes come first, so one index serves both pixel arrays below.
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure()
               << "size " << actual.width << " x " << actual.height << ", expected "
               << expected.width << " x " << expected.height;
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        // Rows lie end to end: at width 301, index 302 is pixel (1, 1).
        if (expected.pixels[i] != actual.pixels[i])
            return ::testing::AssertionFailure()
                   << "pixel (" << i % expected.width << ", " << i / expected.width << ") is "
                   << Hex(actual.pixels[i]) << ", expected " << Hex(expected.pixels[i]);
    }
    return ::testing::AssertionSuccess();
}

namespace {

// The first line of the output that starts with prefix and holds holding.
std::string FirstLine(const std::string& output, const std::string& prefix,
                      const std::string& holding)
{
    size_t line = 0;
    while (line < output.size()) {
        size_t end = output.find('\n', line);
        // The last line may lack a newline; end + 1 then passes the size and ends the loop.
        if (end == std::string::npos)
            end = output.size();
        std::string text = output.substr(line, end - line);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.compare(0, prefix.size(), prefix) == 0 && text.find(holding) != std::string::npos)
            return text;
        line = end + 1;
    }
    return std::string();
}

} // namespace

std::string PageLine(const std::string& output, int page)
{
    // Progress lines say "receiving" or "done"; the page's own line has its size.
    return FirstLine(output, "page " + std::to_string(page) + ": ", " px, ");
}

std::string ReportLine(const std::string& output, int page, const std::string& capability)
{
    // The space after the number keeps page 1 from matching page 10.
    return FirstLine(output, "page " + std::to_string(page) + " " + capability + ": ", "");
}
