// Runs twacquire.exe as its own process against Wine's TWAIN_32.DLL with
// the built source installed where that manager loads it, and reads back
// what it saved.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

// twacquire's exit codes (tools/twacquire/options.h).
const DWORD AcquireCompleted = 0;
const DWORD AcquireFailed = 1;
const DWORD AcquireUsage = 2;
const DWORD AcquireTimedOut = 3;
const DWORD AcquireClosedBySource = 4;

// Copies the built QLTWAIN.ds to C:\windows\twain_32\sane.ds, the one
// place (with gphoto2.ds) that Wine's source manager loads a source from.
bool InstallSourceForManager();
void RemoveSourceForManager();

struct AcquireRun {
    bool started = false;
    bool ended = false;        // within the wait; otherwise it was stopped
    DWORD exitCode = 0;
    std::string output;        // standard output and error together
};

// Starts twacquire.exe with the arguments and waits up to waitMs for it.
AcquireRun RunTwacquire(const std::string& arguments, DWORD waitMs);

// A fresh, empty folder for the saved pages (under the temp folder).
std::string FreshOutputFolder();
std::string SavedPagePath(const std::string& folder, int page);

// A picture decoded by GDI+ to 32-bit ARGB, top row first.
struct DecodedImage {
    UINT width = 0;
    UINT height = 0;
    std::vector<UINT32> pixels;
};

// Decodes an image file; GDI+ must be running.
bool DecodeImageFile(const std::string& path, DecodedImage* image);
// Every colour channel complemented, alpha kept.
DecodedImage Inverted(const DecodedImage& image);
// Same size and every pixel equal; names the first pixel that differs.
::testing::AssertionResult SamePixels(const DecodedImage& expected, const DecodedImage& actual);

// The line twacquire printed for a page ("page N: ..."); empty if none.
std::string PageLine(const std::string& output, int page);
// The line of a --report capability for a page ("page N CAP: ..."); empty if none.
std::string ReportLine(const std::string& output, int page, const std::string& capability);
