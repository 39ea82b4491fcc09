#include "core/trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

const char traceVariable[] = "QLTWAIN_TRACE";

namespace {

// A line longer than this is cut; a trace line is read, not parsed.
const size_t traceLineSize = 1024;

HANDLE traceFile = INVALID_HANDLE_VALUE;
// Lines written from several threads never interleave within a line.
CRITICAL_SECTION traceLock;

void WriteLine(const char* text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[traceLineSize];
    int length = snprintf(line, sizeof(line), "%02u:%02u:%02u.%03u [%lu] %s",
                          now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                          GetCurrentThreadId(), text);
    if (length < 0)
        return;
    // A cut line still ends with its line break.
    const size_t longest = sizeof(line) - 3;
    size_t end = static_cast<size_t>(length) < longest ? static_cast<size_t>(length) : longest;
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    line[end++] = '\r';
    line[end++] = '\n';

    EnterCriticalSection(&traceLock);
    DWORD written = 0;
    // Unbuffered: each line is in the file when the call returns, so a
    // crash after it loses nothing.
    WriteFile(traceFile, line, static_cast<DWORD>(end), &written, nullptr);
    LeaveCriticalSection(&traceLock);
}

} // namespace

void StartTrace()
{
    StopTrace();
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(traceVariable, path, sizeof(path));
    if (length == 0 || length >= sizeof(path))
        return;
    // Appended to, and readable (and appendable) by others while open.
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    InitializeCriticalSection(&traceLock);
    traceFile = file;
}

void StopTrace()
{
    if (traceFile == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(traceFile);
    traceFile = INVALID_HANDLE_VALUE;
    DeleteCriticalSection(&traceLock);
}

bool TraceIsOn()
{
    return traceFile != INVALID_HANDLE_VALUE;
}

void TraceLog(const char* format, ...)
{
    if (traceFile == INVALID_HANDLE_VALUE)
        return;
    char text[traceLineSize];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (length >= 0)
        WriteLine(text);
}
