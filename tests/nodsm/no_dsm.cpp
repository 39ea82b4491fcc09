// A TWAIN_32.DLL without DSM_Entry: a source manager the source cannot reach.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
