#include "bench_prefix.h"

#include <shlobj.h>
#include <stdio.h>
#include <windows.h>

namespace {

const char engineLibraryName[] = "Zt5309UIDL.dll";

std::string SettingsFolder()
{
    char base[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_DOCUMENTS, FALSE);
    return std::string(base) + "\\Quellor\\QL_TWAIN2\\";
}

void CreateFolders(const std::string& path)
{
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    CreateFolders(path);
    FILE* file = fopen(path.c_str(), "wb");
    if (file) {
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    // Wine may hold an earlier version of the file in its profile cache.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
}

void RemoveFolderTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveFolderTree(folder + name + "\\");
            else
                DeleteFileA((folder + name).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

} // namespace

std::string EngineFolder()
{
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\TWAIN_32\\QLTWAIN\\";
}

std::string PageFolder()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + "QL_TWAIN\\";
}

std::string BenchFolder()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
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
    RemoveFolderTree(PageFolder());
}

void RemoveBenchFiles()
{
    DeleteFileA((EngineFolder() + "job.ini").c_str());
    DeleteFileA((EngineFolder() + "engine.log").c_str());
    RemoveFolderTree(SettingsFolder());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
    CleanPageFolder();
    RemoveFolderTree(BenchFolder());
}
