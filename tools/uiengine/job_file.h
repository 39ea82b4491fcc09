// What the simulated engine scans: job.ini beside the library.
//
// [Job]   StartAtOnce=0|1   Pages=N   TiffJpeg=0|1   CloseAfterPage=N   OpenFails=0|1   HideOnIdok=0|1
//         FirstPageDuringOpen=0|1
// [PageK] Source=pattern|file   File=name   Width=W   Height=H   Dpi=D   PixelType=bw|gray|rgb
#pragma once

#include <windows.h>

enum class PageSource { Pattern, File };
enum class PagePixelType { BlackWhite, Gray, Rgb };

struct PagePlan {
    PageSource source;
    char file[MAX_PATH];     // for PageSource::File: absolute, or relative to the library
    int width;
    int height;
    int dpi;
    PagePixelType pixelType;
};

const int maxJobPages = 64;
const int neverClose = -1;

struct JobPlan {
    bool startAtOnce;        // the first page is delivered without a Scan
    int pages;
    bool tiffJpeg;           // patterns delivered as TIFF-wrapped JPEG
    int closeAfterPage;      // the dialog closes itself after this page
    bool openFails;          // fnOpenUI returns no dialog
    bool hideOnIdok;         // IDOK only hides the dialog, as some engines do
    bool firstPageDuringOpen;// the first page is sent before fnOpenUI returns
    PagePlan page[maxJobPages];
};

// Reads the job file of the given folder; a missing file or key gives the
// defaults (no start at once, one 64 x 48 RGB pattern page at 100 dpi).
void ReadJobFile(const char* folder, JobPlan* job);
