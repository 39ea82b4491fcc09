/*
 * Turns an INI file into a JobPlan through the Windows profile functions, which supply a default
 * for each missing key. ReadJobFile reads the job's own settings and limits the page count, then
 * has ReadPage fill one plan per page.
 */
#include "job_file.h"

#include <stdio.h>
#include <string.h>

namespace {

const char jobFileName[] = "job.ini";
const char jobSection[] = "Job";

const int defaultWidth = 64;
const int defaultHeight = 48;
const int defaultDpi = 100;

struct PixelTypeName {
    const char* name;
    PagePixelType type;
};

const PixelTypeName pixelTypeNames[] = {
    {"bw", PagePixelType::BlackWhite},
    {"gray", PagePixelType::Gray},
    {"rgb", PagePixelType::Rgb},
};

// Case does not matter; an unknown name counts as rgb.
PagePixelType ParsePixelType(const char* text)
{
    for (const PixelTypeName& entry : pixelTypeNames) {
        if (_stricmp(text, entry.name) == 0)
            return entry.type;
    }
    return PagePixelType::Rgb;
}

int ReadNumber(const char* path, const char* section, const char* key, int fallback)
{
    // The API returns an unsigned number; the cast brings a fallback of -1, such as neverClose,
    // back as -1.
    return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, path));
}

void ReadPage(const char* path, const char* folder, int number, PagePlan* page)
{
    char section[32];
    snprintf(section, sizeof(section), "Page%d", number);
    char text[MAX_PATH];
    GetPrivateProfileStringA(section, "Source", "pattern", text, sizeof(text), path);
    page->source = _stricmp(text, "file") == 0 ? PageSource::File : PageSource::Pattern;

    GetPrivateProfileStringA(section, "File", "", text, sizeof(text), path);
    // A leading backslash or a colon in second place marks a full path. An empty name stays empty
    // instead of turning into the folder itself.
    bool absolute = text[0] == '\\' || (text[0] != '\0' && text[1] == ':');
    if (absolute || text[0] == '\0')
        snprintf(page->file, sizeof(page->file), "%s", text);
    else
        snprintf(page->file, sizeof(page->file), "%s%s", folder, text);

    page->width = ReadNumber(path, section, "Width", defaultWidth);
    page->height = ReadNumber(path, section, "Height", defaultHeight);
    page->dpi = ReadNumber(path, section, "Dpi", defaultDpi);
    GetPrivateProfileStringA(section, "PixelType", "rgb", text, sizeof(text), path);
    page->pixelType = ParsePixelType(text);
}

} // namespace

void ReadJobFile(const char* folder, JobPlan* job)
{
    char path[MAX_PATH];
    // The folder must end with a backslash, since the name is simply appended.
    snprintf(path, sizeof(path), "%s%s", folder, jobFileName);
    job->startAtOnce = ReadNumber(path, jobSection, "StartAtOnce", 0) != 0;
    job->pages = ReadNumber(path, jobSection, "Pages", 1);
    // Both limits must come before the loop below, which writes to an array of maxJobPages
    // entries.
    if (job->pages < 0)
        job->pages = 0;
    if (job->pages > maxJobPages)
        job->pages = maxJobPages;
    job->tiffJpeg = ReadNumber(path, jobSection, "TiffJpeg", 0) != 0;
    job->closeAfterPage = ReadNumber(path, jobSection, "CloseAfterPage", neverClose);
    job->openFails = ReadNumber(path, jobSection, "OpenFails", 0) != 0;
    job->hideOnIdok = ReadNumber(path, jobSection, "HideOnIdok", 0) != 0;
    job->firstPageDuringOpen = ReadNumber(path, jobSection, "FirstPageDuringOpen", 0) != 0;
    // Sections count from 1, so page[0] comes from [Page1]. Entries past the count keep what they
    // held.
    for (int i = 0; i < job->pages; ++i)
        ReadPage(path, folder, i + 1, &job->page[i]);
}
