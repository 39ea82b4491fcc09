#include "support/settings_fixture.h"

#include <shlobj.h>
#include <stdio.h>
#include <windows.h>

std::string SettingsFolder()
{
    char base[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_DOCUMENTS, FALSE);
    return std::string(base) + "\\Quellor\\QL_TWAIN2\\";
}

static void CreateFolders(const std::string& path)
{
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
}

void WriteSettingsFile(const std::string& relativeName, const std::string& iniText)
{
    std::string path = SettingsFolder() + relativeName;
    CreateFolders(path);
    FILE* file = fopen(path.c_str(), "wb");
    if (file) {
        fwrite(iniText.data(), 1, iniText.size(), file);
        fclose(file);
    }
    // Wine may hold an earlier version of this file in its profile cache.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
}

void WriteScannerList(const std::string& iniText)
{
    WriteSettingsFile("RegList.ini", iniText);
}

void WriteStandardSettings(int type, const std::string& name, const std::string& invertLine)
{
    WriteScannerList("[Setting]\r\nType=" + std::to_string(type) +
                     "\r\nDefaultUse=1\r\nRegNum=1\r\n[Scanner1]\r\nName=" + name +
                     "\r\nDefFile=scan1.ini\r\n");
    WriteSettingsFile("scan1.ini", "[Contents]\r\n" + invertLine + "\r\n");
}

void RemoveFolderTree(const std::string& folder)
{
    std::string base = folder;
    if (!base.empty() && base.back() != '\\')
        base += '\\';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((base + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveFolderTree(base + name);
            else
                DeleteFileA((base + name).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(base.c_str());
}

void RemoveSettings()
{
    RemoveFolderTree(SettingsFolder());
    // Flush Wine's cache of profile files so the next read sees the change.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
}
