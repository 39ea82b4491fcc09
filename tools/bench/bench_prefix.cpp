/*
 * Builds the ini files a bench run reads and clears away what the run leaves behind. Each writer
 * assembles its whole text in memory and hands it to WriteTextFile in one call. The settings,
 * engine and page folders come from helper functions, while the bench's own folder lies under the
 * temp path.
 */
#include "bench_prefix.h"

#include <windows.h>

namespace {

const char engineLibraryName[] = "Zt5309UIDL.dll";

} // namespace

std::string BenchFolder()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its path with a backslash, so the folder name follows directly.
    return std::string(temp) + "QL_BENCH\\";
}

bool EngineInstalled()
{
    return GetFileAttributesA((EngineFolder() + engineLibraryName).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
}

void WriteScannerSettings(int scannerType, bool invert)
{
    std::string folder = SettingsFolder();
    WriteTextFile(folder + "RegList.ini",
                  "[Setting]\r\nType=" + std::to_string(scannerType) +
                      "\r\nDefaultUse=1\r\nRegNum=1\r\n[Scanner1]\r\nName=QL Bench Scanner\r\n"
                      "DefFile=scan1.ini\r\n");
    WriteTextFile(folder + "scan1.ini",
                  std::string("[Contents]\r\nInvert=") + (invert ? "1" : "0") + "\r\n");
}

void WriteJobFile(const JobPages& pages)
{
    std::string job = "[Job]\r\nStartAtOnce=1\r\nPages=" + std::to_string(pages.count) +
                      "\r\nTiffJpeg=" + (pages.tiffJpeg ? "1" : "0") + "\r\n";
    // Page sections count from 1: a count of 2 gives [Page1] and [Page2], and 0 leaves only [Job].
    for (int page = 1; page <= pages.count; ++page) {
        job += "[Page" + std::to_string(page) + "]\r\nSource=pattern\r\nWidth=" +
               std::to_string(pages.width) + "\r\nHeight=" + std::to_string(pages.height) +
               "\r\nDpi=" + std::to_string(pages.dpi) + "\r\nPixelType=" + pages.pixelType +
               "\r\n";
    }
    WriteTextFile(EngineFolder() + "job.ini", job);
}

void CleanPageFolder()
{
    RemoveFolderTree(EnginePageFolder());
}

void RemoveBenchFiles()
{
    DeleteFileA((EngineFolder() + "job.ini").c_str());
    DeleteFileA((EngineFolder() + "engine.log").c_str());
    RemoveFolderTree(SettingsFolder());
    // With every argument null, this asks Windows to flush its cached ini data.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
    CleanPageFolder();
    RemoveFolderTree(BenchFolder());
}
