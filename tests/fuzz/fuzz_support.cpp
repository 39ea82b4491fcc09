/*
 * Gives a fuzz process one temporary folder and removes it at normal exit. The first WorkFolder
 * call makes the folder and registers its removal; later calls return the same path. A failed
 * check ends in abort, which runs no exit handlers, so the folder and its last input stay.
 */
#include "fuzz_support.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

std::string madeFolder;

void RemoveWorkFolder()
{
    // FTW_DEPTH empties a folder before removing it, and FTW_PHYS removes a link without following
    // it.
    if (!madeFolder.empty())
        nftw(madeFolder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

const std::string& WorkFolder()
{
    static const std::string folder = [] {
        // The system's temporary folder, or the one TMPDIR names.
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : P_tmpdir) +
                              "/ql-fuzz-XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        if (made == nullptr) {
            perror("mkdtemp");
            abort();
        }
        madeFolder = made;
        atexit(RemoveWorkFolder);
        return madeFolder;
    }();
    return folder;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(data, 1, size, file) == size;
    // fclose comes first so that it runs even after a short write, and it reports bytes that fail
    // only on flushing.
    return fclose(file) == 0 && written;
}

bool FileExists(const std::string& path)
{
    struct stat status;
    // lstat sees the link itself, so one to /dev/full counts as a file.
    return lstat(path.c_str(), &status) == 0;
}

void FuzzCheckFailed(const char* condition, const char* file, int line)
{
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    abort();
}
