/*
 * Forms folder paths from what Windows reports and does simple file work in them; the returned
 * folders end in a backslash, so a file name can be appended directly.
 */
#include "prefix/prefix_files.h"

#include <shlobj.h>
#include <stdio.h>
#include <windows.h>

std::string SettingsFolder()
{
    char base[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_DOCUMENTS, FALSE);
    return std::string(base) + "\\Quellor\\QL_TWAIN2\\";
}

std::string EngineFolder()
{
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\TWAIN_32\\QLTWAIN\\";
}

std::string EnginePageFolder()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA already ends its result in a backslash, so none is added in front, unlike in
    // EngineFolder.
    return std::string(temp) + "QL_TWAIN\\";
}

void CreateFolders(const std::string& path)
{
    // Starts at 3 to skip a drive root such as "C:\". A folder is created at each separator, so
    // "C:\a\b.txt" creates C:\a, and a last folder needs its closing backslash to be created.
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/')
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
        // The search is closed before RemoveDirectoryA, since an open search handle keeps the
        // folder in use.
        FindClose(search);
    }
    RemoveDirectoryA(base.c_str());
}
