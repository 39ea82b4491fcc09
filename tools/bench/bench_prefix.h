// The files the source and the simulated engine read in the prefix: the
// scanner list and settings, the engine's job file and the page folder.
#pragma once

#include <string>

#include "prefix/prefix_files.h"

bool EngineInstalled();
// The bench's own files: the temp path and QL_BENCH\.
std::string BenchFolder();

// A scanner list of one default scanner of the given type, and its
// settings file with Invert=1 or 0.
void WriteScannerSettings(int scannerType, bool invert);

struct JobPages {
    const char* pixelType;   // rgb, gray or bw, as job.ini names them
    int count;
    int width;
    int height;
    int dpi;
    bool tiffJpeg;           // colour patterns as TIFF-wrapped JPEG
};
// A job that starts at once, of count pattern pages.
void WriteJobFile(const JobPages& pages);

void CleanPageFolder();
// Removes the job file, the engine's log, the settings, the page folder
// and the bench's own folder.
void RemoveBenchFiles();
