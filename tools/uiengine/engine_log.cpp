#include "engine_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

static char logPath[MAX_PATH] = "";

void SetLogFolder(const char* folder)
{
    snprintf(logPath, sizeof(logPath), "%sengine.log", folder);
}

void LogLine(const char* format, ...)
{
    if (logPath[0] == '\0')
        return;
    // Opened per line so a reader sees every line as soon as it is written.
    FILE* file = fopen(logPath, "ab");
    if (file == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file, format, arguments);
    va_end(arguments);
    fputs("\r\n", file);
    fclose(file);
}
