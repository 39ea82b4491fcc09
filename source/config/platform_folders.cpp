/*
 * Finds the settings base, shell and temporary folders through the Windows API, choosing the
 * settings base by the system's major version and reporting failure as an empty buffer.
 */
#include "config/platform_folders.h"

typedef BOOL (WINAPI* ShGetSpecialFolderPathProc)(HWND owner, LPSTR path, int csidl, BOOL create);

enum WindowsGeneration { GenerationOther = 0, GenerationXp = 1, GenerationVista = 2 };

int GetWindowsGeneration()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    if (version.dwMajorVersion == 5)
        return GenerationXp;
    if (version.dwMajorVersion == 6)
        return GenerationVista;
    return GenerationOther;
}

void GetShellFolderPath(char* buffer, int csidl)
{
    // Emptied first, so a library or function that cannot be found still leaves an empty path.
    buffer[0] = '\0';
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (shell == nullptr)
        return;
    ShGetSpecialFolderPathProc getPath = reinterpret_cast<ShGetSpecialFolderPathProc>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathA")));
    if (getPath != nullptr && !getPath(nullptr, buffer, csidl, FALSE))
        buffer[0] = '\0';
    FreeLibrary(shell);
}

void GetSettingsBaseFolder(char* buffer, int csidl)
{
    switch (GetWindowsGeneration()) {
    case GenerationXp:
        GetShellFolderPath(buffer, csidl);
        break;
    case GenerationVista:
        // The caller's csidl is ignored here: major version 6 gets the common documents folder.
        GetShellFolderPath(buffer, csidlCommonDocuments);
        break;
    case GenerationOther:
    default: {
        UINT length = GetWindowsDirectoryA(buffer, pathBufferSize);
        // For a buffer too small the call returns the size needed, so 260 or more means no path
        // was stored.
        if (length == 0 || length >= pathBufferSize)
            buffer[0] = '\0';
        break;
    }
    }
}

DWORD GetTempFolder(DWORD length, char* buffer)
{
    DWORD written = GetTempPathA(length, buffer);
    if (written == 0 || written >= length) {
        // With a length of 0 there is no byte to clear.
        if (length > 0)
            buffer[0] = '\0';
        return 0;
    }
    return written;
}
