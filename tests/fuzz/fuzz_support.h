// What the fuzz targets share: a private working folder per process and
// writing an input there as a file, and the check that stops a run.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// A folder of this process's own under /tmp, made on first use.
const std::string& WorkFolder();
// Writes the bytes to the path; false when it cannot.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size);
bool FileExists(const std::string& path);

// An invariant of the code under test: a failure is a finding, like a crash.
#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : FuzzCheckFailed(#condition, __FILE__, __LINE__))
[[noreturn]] void FuzzCheckFailed(const char* condition, const char* file, int line);
