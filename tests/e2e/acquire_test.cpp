// End to end: twacquire.exe scans through Wine's own TWAIN_32.DLL, which
// loads the built source from C:\windows\twain_32\sane.ds; the source runs
// the simulated UI engine, whose job file names the page files it copies.
#include <gtest/gtest.h>

#include "e2e/acquire_run.h"
#include "support/engine_fixture.h"
#include "support/image_fixtures.h"
#include "support/settings_fixture.h"

namespace {

const DWORD runLimitMs = 60000;         // the test's own bound on one run
const char twacquireTimeout[] = "20";   // twacquire's own limit, well inside it

struct PageFixture {
    const char* name;
    BitmapShape bitmap;
    const char* pixelType;    // as twacquire prints it
};

BitmapShape Patterned(LONG width, LONG height, WORD bits, BYTE seed)
{
    BitmapShape bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits = bits;
    bitmap.patternSeed = seed;
    return bitmap;
}

// Odd widths give padded rows; the colour page needs several memory strips.
const PageFixture jobPages[] = {
    {"colour.bmp", Patterned(301, 203, 24, 1), "RGB 24-bit"},
    {"grey.bmp", Patterned(257, 190, 8, 2), "GRAY 8-bit"},
    {"bw.bmp", Patterned(333, 150, 1, 3), "BW 1-bit"},
};

class AcquireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveSettings();
        CleanPageFolder();
        ASSERT_TRUE(InstallEngine());
        ASSERT_TRUE(InstallSourceForManager());
        outFolder = FreshOutputFolder();
        fixtureFolder = outFolder + "fixtures\\";
        CreateDirectoryA(fixtureFolder.c_str(), nullptr);
    }

    void TearDown() override
    {
        RemoveSourceForManager();
        RemoveEngine();
        RemoveSettings();
        CleanPageFolder();
        RemoveFolderTree(outFolder);
    }

    std::string WriteFixture(const char* name, const Bytes& bytes)
    {
        std::string path = fixtureFolder + name;
        EXPECT_TRUE(WriteBytes(path, bytes)) << path;
        return path;
    }

    // The folder without its final backslash, which would escape the quote.
    std::string OutArgument() const
    {
        return "--out \"" + outFolder.substr(0, outFolder.size() - 1) + "\"";
    }

    AcquireRun Scan(const std::string& options)
    {
        AcquireRun run = RunTwacquire(OutArgument() + " --timeout " + twacquireTimeout + " " +
                                          options,
                                      runLimitMs);
        EXPECT_TRUE(run.started);
        EXPECT_TRUE(run.ended) << "twacquire did not end within the limit:\n" << run.output;
        return run;
    }

    void ExpectSavedPage(int page, const std::string& expectedImagePath, bool inverted)
    {
        DecodedImage expected;
        DecodedImage saved;
        ASSERT_TRUE(DecodeImageFile(expectedImagePath, &expected)) << expectedImagePath;
        ASSERT_TRUE(DecodeImageFile(SavedPagePath(outFolder, page), &saved)) << "page " << page;
        EXPECT_TRUE(SamePixels(inverted ? Inverted(expected) : expected, saved)) << "page " << page;
    }

    ScopedGdiplus gdiplus;
    std::string outFolder;
    std::string fixtureFolder;
};

TEST_F(AcquireTest, ListsTheSourceUnderItsScannerName)
{
    WriteStandardSettings(4, "QL E2E Scanner");
    AcquireRun run = RunTwacquire("--list", runLimitMs);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(AcquireCompleted, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("source: \"QL E2E Scanner\"")) << run.output;
    // Wine's own camera source is kept out, so ours is the only one.
    EXPECT_EQ(run.output.find("source: "), run.output.rfind("source: ")) << run.output;
}

struct ModeCase {
    const char* name;
    const char* option;
};

void PrintTo(const ModeCase& mode, std::ostream* out)
{
    *out << mode.name;
}

const int jobPageCount = sizeof(jobPages) / sizeof(jobPages[0]);

class AcquireModeTest : public AcquireTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    // The pages of jobPages as the engine's job.
    void WriteJobOfPages()
    {
        WriteStandardSettings(4, "QL E2E Scanner");
        for (const PageFixture& page : jobPages)
            files.push_back(WriteFixture(page.name, MakeBitmap(page.bitmap)));
        WriteJobFile(JobOfFiles(files));
    }

    // Page n of the run is page n of a job (counted from 1): its line shows
    // its size, exactly 300 dpi and its pixel type, its file its pixels.
    void ExpectJobPage(const AcquireRun& run, int page)
    {
        int inJob = (page - 1) % jobPageCount;
        const PageFixture& fixture = jobPages[inJob];
        std::string size = std::to_string(fixture.bitmap.width) + " x " +
                           std::to_string(fixture.bitmap.height) + " px, 300 x 300 dpi, " +
                           fixture.pixelType;
        EXPECT_NE(std::string::npos, PageLine(run.output, page).find(size))
            << "expected \"" << size << "\" in:\n" << run.output;
        ExpectSavedPage(page, files[inJob], false);
    }

    std::vector<std::string> files;
};

TEST_P(AcquireModeTest, SavesEveryPageOfAJobAsTheEngineWroteIt)
{
    WriteJobOfPages();
    AcquireRun run = Scan(std::string("--source \"QL E2E Scanner\" ") + GetParam().option);
    ASSERT_EQ(AcquireCompleted, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("job completed: 3 pages saved")) << run.output;
    for (int page = 1; page <= jobPageCount; ++page)
        ExpectJobPage(run, page);
    EXPECT_FALSE(FileExists(SavedPagePath(outFolder, jobPageCount + 1)));
    EXPECT_TRUE(EngineLogHas("JobDoneMessage"));
}

// Enable, job, disable, enable, job, without closing the source: nothing
// of the first job (a close request queued by the manager) ends the second,
// and the second job's pages are numbered on after the first's.
TEST_P(AcquireModeTest, SavesEveryPageOfTwoJobsInOneOpenSession)
{
    WriteJobOfPages();
    AcquireRun run = Scan(std::string("--jobs 2 ") + GetParam().option);
    ASSERT_EQ(AcquireCompleted, run.exitCode) << run.output;
    for (const char* summary : {"job 1 of 2 completed: 3 pages saved",
                                "job 2 of 2 completed: 3 pages saved"})
        EXPECT_NE(std::string::npos, run.output.find(summary)) << summary << " in:\n" << run.output;
    for (int page = 1; page <= 2 * jobPageCount; ++page)
        ExpectJobPage(run, page);
    EXPECT_FALSE(FileExists(SavedPagePath(outFolder, 2 * jobPageCount + 1)));
    EXPECT_EQ(EngineLogCount("fnOpenUI 0"), 2);
    EXPECT_EQ(EngineLogCount("JobDoneMessage"), 2);
}

const ModeCase modeCases[] = {
    {"Native", "--xfer native"},
    {"Memory", "--xfer memory"},
    {"MemoryByCapability", "--set ICAP_XFERMECH=memory"},
};

INSTANTIATE_TEST_SUITE_P(Modes, AcquireModeTest, ::testing::ValuesIn(modeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

struct ResolutionPage {
    const char* name;
    LONG pixelsPerMetre;
    WORD bits;
    const char* dpi;             // as the page line shows it: exact
    const char* resolutionIndex; // in the ICAP_XRESOLUTION report
    const char* pixelTypeIndex;  // in the ICAP_PIXELTYPE report
};

// A bitmap holds pixels per metre: 11811 is 299.9994 dpi and 5906 is
// 150.0124 dpi as GDI+ reads them back. Both arrive at their whole value,
// and every enumeration index names the value held, 150 dpi and the grey
// and colour pixel types listed after the allowed values.
const ResolutionPage resolutionPages[] = {
    {"300 dpi colour", pixelsPerMetreAt300Dpi, 24, "300 x 300 dpi, RGB", "current index 1 (300)",
     "current index 1 (2)"},
    {"150 dpi grey", 5906, 8, "150 x 150 dpi, GRAY", "current index 4 (150)",
     "current index 1 (1)"},
    {"300 dpi black and white", pixelsPerMetreAt300Dpi, 1, "300 x 300 dpi, BW",
     "current index 1 (300)", "current index 0 (0)"},
};

TEST_F(AcquireTest, PageResolutionsAreWholeAndTheirEnumerationsIndexTheHeldValue)
{
    WriteStandardSettings(4, "QL E2E Scanner");
    std::vector<std::string> files;
    for (const ResolutionPage& page : resolutionPages) {
        BitmapShape bitmap = Patterned(40, 30, page.bits, 4);
        bitmap.xPixelsPerMetre = page.pixelsPerMetre;
        bitmap.yPixelsPerMetre = page.pixelsPerMetre;
        files.push_back(WriteFixture((std::string(page.name) + ".bmp").c_str(), MakeBitmap(bitmap)));
    }
    WriteJobFile(JobOfFiles(files));

    AcquireRun run = Scan("--report ICAP_XRESOLUTION --report ICAP_PIXELTYPE");
    ASSERT_EQ(AcquireCompleted, run.exitCode) << run.output;
    for (int page = 1; page <= static_cast<int>(files.size()); ++page) {
        const ResolutionPage& expected = resolutionPages[page - 1];
        SCOPED_TRACE(expected.name);
        EXPECT_NE(std::string::npos, PageLine(run.output, page).find(expected.dpi)) << run.output;
        const struct {
            const char* cap;
            const char* index;
        } reports[] = {
            {"ICAP_XRESOLUTION", expected.resolutionIndex},
            {"ICAP_PIXELTYPE", expected.pixelTypeIndex},
        };
        for (const auto& report : reports) {
            std::string line = ReportLine(run.output, page, report.cap);
            EXPECT_NE(std::string::npos, line.find(report.index)) << report.cap << ":\n" << run.output;
            EXPECT_EQ(std::string::npos, line.find("past")) << line;
        }
    }
}

struct JpegCase {
    const char* name;
    const char* invertLine;
    bool inverted;
    const char* option;
};

void PrintTo(const JpegCase& jpeg, std::ostream* out)
{
    *out << jpeg.name;
}

class AcquireJpegTest : public AcquireTest, public ::testing::WithParamInterface<JpegCase> {};

// Type 1 scanners deliver JPEG pages in a TIFF wrapper; the saved pages are
// those JPEGs as GDI+ decodes them, complemented when the settings invert.
TEST_P(AcquireJpegTest, SavesTheDecodedJpegPages)
{
    WriteStandardSettings(1, "QL E2E Type 1", GetParam().invertLine);
    std::vector<std::string> files;
    std::vector<std::string> jpegs;
    const UINT sizes[][2] = {{240, 160}, {123, 77}};
    for (int i = 0; i < 2; ++i) {
        Bytes jpeg = MakeJpeg(sizes[i][0], sizes[i][1]);
        ASSERT_GT(jpeg.size(), 2u);
        std::string name = "page" + std::to_string(i + 1);
        jpegs.push_back(WriteFixture((name + ".jpg").c_str(), jpeg));
        files.push_back(WriteFixture((name + ".tif").c_str(), WrapJpegInTiff(TiffShape(), jpeg)));
    }
    WriteJobFile(JobOfFiles(files));

    AcquireRun run = Scan(GetParam().option);
    ASSERT_EQ(AcquireCompleted, run.exitCode) << run.output;
    for (int page = 1; page <= 2; ++page)
        ExpectSavedPage(page, jpegs[page - 1], GetParam().inverted);
}

const JpegCase jpegCases[] = {
    {"InvertedNative", "Invert=1", true, "--xfer native"},
    {"InvertedMemory", "Invert=1", true, "--xfer memory"},
    {"AsDecodedNative", "Invert=0", false, "--xfer native"},
    {"AsDecodedMemory", "", false, "--xfer memory"},
};

INSTANTIATE_TEST_SUITE_P(Type1, AcquireJpegTest, ::testing::ValuesIn(jpegCases),
                         [](const ::testing::TestParamInfo<JpegCase>& info) {
                             return std::string(info.param.name);
                         });

struct CloseCase {
    const char* name;
    int closeAfterPage;
    int fewestSaved;
    int mostSaved;
};

void PrintTo(const CloseCase& close, std::ostream* out)
{
    *out << close.name;
}

class AcquireCloseTest : public AcquireTest, public ::testing::WithParamInterface<CloseCase> {};

// The engine's dialog closes itself in the middle of a four-page job: the
// source asks to be closed, and twacquire disables and closes it, says the
// job is incomplete and keeps the pages it took. A close after page 1
// comes before the first transfer; one after page 2 while the source waits
// inside MSG_ENDXFER, and page 2, already written, is still delivered.
TEST_P(AcquireCloseTest, EndsWithTheCloseRequestHandledAndNoHang)
{
    WriteStandardSettings(4, "QL E2E Scanner");
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        std::string name = "page" + std::to_string(i + 1) + ".bmp";
        Bytes bitmap = MakeBitmap(Patterned(64, 48, 24, static_cast<BYTE>(i * 50)));
        files.push_back(WriteFixture(name.c_str(), bitmap));
    }
    WriteJobFile(JobOfFiles(files, "CloseAfterPage=" + std::to_string(GetParam().closeAfterPage) +
                                       "\r\n"));

    DWORD start = GetTickCount();
    AcquireRun run = Scan("--xfer native");
    EXPECT_EQ(AcquireClosedBySource, run.exitCode) << run.output;
    EXPECT_LT(GetTickCount() - start, 15000u) << "twacquire waited for its time limit";
    EXPECT_NE(std::string::npos, run.output.find("asked to be closed during the job"))
        << run.output;
    EXPECT_TRUE(EngineLogHas("EngineClosedMessage"));

    int saved = 0;
    while (saved < 4 && FileExists(SavedPagePath(outFolder, saved + 1)))
        ++saved;
    EXPECT_GE(saved, GetParam().fewestSaved);
    EXPECT_LE(saved, GetParam().mostSaved);
    std::string summary = "job not completed: " + std::to_string(saved) + " page";
    EXPECT_NE(std::string::npos, run.output.find(summary)) << run.output;
    for (int page = 1; page <= saved; ++page)
        ExpectSavedPage(page, files[page - 1], false);
}

const CloseCase closeCases[] = {
    {"AfterFirstPage", 1, 1, 1},
    {"AfterSecondPage", 2, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(EngineCloses, AcquireCloseTest, ::testing::ValuesIn(closeCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

// Nobody starts the scan: twacquire gives up at its time limit, in order.
TEST_F(AcquireTest, NoPageWithinTheTimeLimitEndsTheRunWithoutHanging)
{
    WriteStandardSettings(4, "QL E2E Scanner");
    WriteJobFile("[Job]\r\nStartAtOnce=0\r\nPages=1\r\n");
    DWORD start = GetTickCount();
    AcquireRun run = RunTwacquire(OutArgument() + " --timeout 2", runLimitMs);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(AcquireTimedOut, run.exitCode) << run.output;
    EXPECT_GE(GetTickCount() - start, 2000u);
    EXPECT_NE(std::string::npos, run.output.find("no page arrived within 2 s")) << run.output;
    EXPECT_TRUE(EngineLogHas("IDOK")) << "the source was not disabled";
}

// A scanner list without a settings file: the source refuses to enable and
// twacquire says so with the condition code.
TEST_F(AcquireTest, ARefusedEnableEndsWithTheConditionCode)
{
    WriteScannerList("[Setting]\r\nType=4\r\nDefaultUse=1\r\nRegNum=1\r\n[Scanner1]\r\n"
                     "Name=QL E2E Scanner\r\nDefFile=missing.ini\r\n");
    WriteJobFile(JobOfFiles({}));
    AcquireRun run = Scan("");
    EXPECT_EQ(AcquireFailed, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("MSG_ENABLEDS) failed")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("TWCC_LOWMEMORY")) << run.output;
}

struct UsageCase {
    const char* name;
    const char* arguments;
    const char* complaint;
};

void PrintTo(const UsageCase& usage, std::ostream* out)
{
    *out << usage.name;
}

class AcquireUsageTest : public ::testing::TestWithParam<UsageCase> {};

// A wrong command line is refused with the usage text and its own exit code.
TEST_P(AcquireUsageTest, IsRefusedWithTheUsageExitCode)
{
    AcquireRun run = RunTwacquire(GetParam().arguments, runLimitMs);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(AcquireUsage, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(GetParam().complaint)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("usage: twacquire")) << run.output;
}

const UsageCase usageCases[] = {
    {"UnknownCapability", "--set ICAP_NOSUCH=1", "unknown capability"},
    {"ValueOfTheWrongType", "--set ICAP_XRESOLUTION=high", "does not suit ICAP_XRESOLUTION"},
    {"ModeAgainstCapability", "--xfer native --set ICAP_XFERMECH=memory", "contradicts"},
    {"FileTransfer", "--set ICAP_XFERMECH=file", "native or memory transfer only"},
    {"UnknownMode", "--xfer file", "--xfer takes native or memory"},
    {"ZeroTimeout", "--timeout 0", "--timeout takes whole seconds"},
    {"ZeroJobs", "--jobs 0", "--jobs takes a whole number from 1"},
    {"ReportOfAnUnknownCapability", "--report ICAP_NOSUCH", "for --report"},
    {"MissingValue", "--out", "missing its value"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, AcquireUsageTest, ::testing::ValuesIn(usageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
