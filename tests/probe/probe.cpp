// A small program the tests start in a process of their own, under names
// that Wine runs as a chosen Windows version (ql_probe_xp.exe and so on).
//   folders  prints the Windows generation and the settings base folder
//   shell    prints whether shell32 is loaded before and after a folder look-up
//   hold     loads QLTWAIN.ds, opens it, prints the open's return code and
//            keeps the source open until its standard input is closed
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "config/platform_folders.h"
#include "support/ds_harness.h"

namespace {

int PrintFolders()
{
    char base[pathBufferSize];
    GetSettingsBaseFolder(base, csidlAppData);
    printf("generation=%d\nbase=%s\n", GetWindowsGeneration(), base);
    return 0;
}

int PrintShellLoading()
{
    bool before = GetModuleHandleA("shell32.dll") != nullptr;
    char path[pathBufferSize];
    GetShellFolderPath(path, csidlAppData);
    bool after = GetModuleHandleA("shell32.dll") != nullptr;
    printf("before=%d\nafter=%d\npath=%s\n", before, after, path);
    return 0;
}

int HoldSourceOpen()
{
    DsSession session;
    if (!LoadDataSource(&session)) {
        printf("open=load-failed\n");
        fflush(stdout);
        return 1;
    }
    TW_UINT16 result = OpenSource(session);
    printf("open=%u\n", result);
    fflush(stdout);

    // Standard input reaches its end when the test closes its side.
    char byte;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read > 0) {
    }
    CloseSource(session);
    UnloadDataSource(&session);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "folders") == 0)
        return PrintFolders();
    if (argc == 2 && strcmp(argv[1], "shell") == 0)
        return PrintShellLoading();
    if (argc == 2 && strcmp(argv[1], "hold") == 0)
        return HoldSourceOpen();
    fprintf(stderr, "usage: ql_probe folders|shell|hold\n");
    return 2;
}
