// Where Windows keeps the folders the source and its UI engine share.
#pragma once

#include <windows.h>

const DWORD pathBufferSize = MAX_PATH;   // every path lives in 260 bytes

const int csidlAppData = 0x001A;          // CSIDL_APPDATA
const int csidlCommonDocuments = 0x002E;  // CSIDL_COMMON_DOCUMENTS

// 1 for major version 5, 2 for major version 6, 0 for any other.
int GetWindowsGeneration();

// Buffers hold pathBufferSize bytes; on any failure they are left empty.
void GetShellFolderPath(char* buffer, int csidl);
void GetSettingsBaseFolder(char* buffer, int csidl);
DWORD GetTempFolder(DWORD length, char* buffer);
