// The pages the bench runs through the source, and what it records of
// each: A4 at 300 dpi in three depths, and a type-1 scanner's JFIF page
// with and without inversion, each in native and memory mode.
#pragma once

#include <string>
#include <vector>

#include "floor_meter.h"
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

// PhasePage: the source's whole share of a page after the first of a job,
// the MSG_ENDXFER that brought it, its arrival and its transfer.
enum Phase { PhaseArrival, PhaseTransfer, PhaseEndXfer, PhasePage, PhaseCount };

// What the job of one case gave.
struct CaseResult {
    std::string failure;          // the first thing that went wrong; empty if nothing did
    std::vector<PhaseSample> phases[PhaseCount];
    int stripsPerPage;            // memory mode
    std::vector<double> floorReads;   // the floor, once per page, between the phases
    std::vector<double> floorCopies;
    unsigned long long pixelHash; // of the first page (pixel_hash.h)
    bool pagesAlike;              // every page had that hash
};

// Geometry of every page.
const int pageWidth = 2480;
const int pageHeight = 3508;
const int pageDpi = 300;

// Runs a job of samples + 1 pages; page 1 only warms up, so each phase
// gets samples pages (MSG_ENDXFER: the ones that bring a next page). The
// floor file of the case's depth is read and its pixels copied before
// every page's transfer.
CaseResult RunCase(SourceLink& link, const BenchCase& benchCase, const FloorFile& floor,
                   int samples);
