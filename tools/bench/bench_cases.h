// The pages the bench runs through the source, and what it records of
// each: A4 at 300 dpi in three depths, and a type-1 scanner's JFIF page
// with and without inversion, each in native and memory mode.
#pragma once

#include <string>
#include <vector>

#include "source_driver.h"

enum class XferMode { Native, Memory };

struct BenchCase {
    const char* name;
    const char* pixelType;   // as job.ini names it
    WORD bitCount;           // of the delivered DIB
    int scannerType;         // bitmapScanner or tiffJpegScanner
    bool invert;             // the settings file's Invert
    XferMode mode;
};

// Scanner list types: pages as bitmap files, or as TIFF-wrapped JPEG that
// the source rewrites as JFIF.
const int bitmapScanner = 4;
const int tiffJpegScanner = 1;

extern const BenchCase benchCases[];
extern const size_t benchCaseCount;

// One phase of one page.
struct PhaseSample {
    double ms;
    double peakBytes;   // negative: not measured
    GdiplusCounts calls;
};

enum Phase { PhaseArrival, PhaseTransfer, PhaseEndXfer, PhaseCount };

struct CaseResult {
    std::string failure;          // empty when every page went through
    std::vector<PhaseSample> phases[PhaseCount];
    int pagesDelivered;
    int stripsPerPage;            // memory mode
    unsigned long long pixelHash; // of the first page (pixel_hash.h)
    bool pagesAlike;              // every page of the job had that hash
};

// Geometry of every page.
const int pageWidth = 2480;
const int pageHeight = 3508;
const int pageDpi = 300;

// Runs a job of samples + 1 pages; page 1 only warms up, so each phase
// gets samples pages (MSG_ENDXFER: the ones that bring a next page).
CaseResult RunCase(SourceLink& link, const BenchCase& benchCase, int samples);
