// The trace an integrator switches on with QLTWAIN_TRACE: a whole job's
// triplets by name with their results, the engine's messages and the
// notifications; read once per load, and without it no file at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/image_fixtures.h"
#include "support/settings_fixture.h"

namespace {

const char traceVariable[] = "QLTWAIN_TRACE";
const TW_UINT16 unknownDataType = 0x0777;
const TW_UINT16 unknownCapability = 0x1013;

std::string TracePath()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + "qltwain_trace_" + std::to_string(GetCurrentProcessId()) + ".log";
}

// The first line at or after `from` holding every fragment; lines.size()
// when none does.
size_t FindLine(const std::vector<std::string>& lines, size_t from,
                const std::vector<std::string>& fragments)
{
    for (size_t i = from; i < lines.size(); ++i) {
        bool all = true;
        for (const std::string& fragment : fragments)
            all = all && lines[i].find(fragment) != std::string::npos;
        if (all)
            return i;
    }
    return lines.size();
}

// A source loaded with the variable naming (or not naming) a fresh file.
class TraceTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        path = TracePath();
        DeleteFileA(path.c_str());
        SetEnvironmentVariableA(traceVariable, traced ? path.c_str() : nullptr);
        EngineSessionTest::SetUp();
    }
    void TearDown() override
    {
        EngineSessionTest::TearDown();
        SetEnvironmentVariableA(traceVariable, nullptr);
        DeleteFileA(path.c_str());
    }

    // One bitmap page delivered at once, negotiated, transferred natively,
    // the job walked to its end, disabled and closed; opened as a TWAIN 2
    // manager opens it when asked.
    void RunOnePageJob(bool asTwain2 = false)
    {
        BitmapShape page;
        page.width = 16;
        page.height = 8;
        ASSERT_TRUE(WriteBytes(EngineFolder() + "page.bin", MakeBitmap(page)));
        WriteJobFile(JobOfFiles({"page.bin"}));

        ASSERT_EQ(asTwain2 ? OpenSourceAsTwain2(ds, dsm) : OpenSource(ds), TWRC_SUCCESS);
        for (TW_UINT16 cap : {ICAP_XRESOLUTION, unknownCapability}) {
            TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
            CallSource(ds, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability);
            if (capability.hContainer != nullptr)
                GlobalFree(capability.hContainer);
        }
        ReadConditionCode(ds);
        TW_UINT32 data = 0;
        CallSource(ds, DG_CONTROL, unknownDataType, MSG_GET, &data);
        TW_IDENTITY stranger = ds.app;
        stranger.Id = ds.app.Id + 1;
        TW_UINT32 group = 0;
        ds.entry(&stranger, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group);
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        ASSERT_TRUE(PumpUntil(ds, [&] { return CountNotifications(dsm, MSG_XFERREADY) == 1; }));
        HGLOBAL dib = nullptr;
        ASSERT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
        GlobalFree(dib);
        TW_PENDINGXFERS pending = {};
        ASSERT_EQ(CallSource(ds, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                  TWRC_SUCCESS);
        ASSERT_EQ(pending.Count, 0);
        ASSERT_EQ(Disable(), TWRC_SUCCESS);
        ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
    }

    bool traced = true;
    std::string path;
};

class UntracedTest : public TraceTest {
protected:
    UntracedTest() { traced = false; }
};

TEST_F(TraceTest, JobTripletsAppearByNameWithTheirResults)
{
    RunOnePageJob();
    std::vector<std::string> lines = ReadTextLines(path);
    ASSERT_FALSE(lines.empty());

    // In this order, each on a line of its own (other lines between).
    const std::vector<std::vector<std::string>> expected = {
        {"DG_CONTROL DAT_IDENTITY MSG_OPENDS", "state 3 -> 4", "TWRC_SUCCESS"},
        {"DG_CONTROL DAT_CAPABILITY MSG_GET ICAP_XRESOLUTION", "TWRC_SUCCESS"},
        {"DG_CONTROL DAT_CAPABILITY MSG_GET 0x1013", "TWRC_FAILURE", "TWCC_CAPUNSUPPORTED"},
        {"StatusMsg ConditionCode TWCC_CAPUNSUPPORTED"},
        {"DG_CONTROL DAT_STATUS MSG_GET", "TWRC_SUCCESS"},
        {"DG_CONTROL 0x0777 MSG_GET", "TWRC_FAILURE", "TWCC_BADPROTOCOL"},
        {"refused: the source is open for application Id 1 only"},
        {"DG_CONTROL DAT_XFERGROUP MSG_GET", "state 4 -> 4", "TWRC_FAILURE"},
        {"DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS", "state 4 -> 5", "TWRC_SUCCESS"},
        {"from the engine: PageArrivedMessage wParam 1 lParam 0"},
        {"notification DG_CONTROL DAT_NULL MSG_XFERREADY", "TWRC_SUCCESS"},
        {"DG_IMAGE DAT_IMAGENATIVEXFER MSG_GET", "state 6 -> 7", "TWRC_XFERDONE"},
        {"to the engine: NextPageRequest"},
        {"from the engine: PageArrivedMessage wParam 2 lParam 1"},
        {"to the engine: JobDoneMessage"},
        {"DG_CONTROL DAT_PENDINGXFERS MSG_ENDXFER", "state 7 -> 6", "TWRC_SUCCESS"},
        {"DG_CONTROL DAT_USERINTERFACE MSG_DISABLEDS", "TWRC_SUCCESS"},
        {"DG_CONTROL DAT_IDENTITY MSG_CLOSEDS", "state 4 -> 3", "TWRC_SUCCESS"},
    };
    size_t at = 0;
    for (const std::vector<std::string>& fragments : expected) {
        size_t found = FindLine(lines, at, fragments);
        ASSERT_LT(found, lines.size()) << "missing after line " << at << ": " << fragments[0];
        at = found + 1;
    }
    // Every line is stamped with the time and the thread, and a triplet's
    // with the milliseconds it took.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(" ["), 12u) << line;
    std::string open = lines[FindLine(lines, 0, {"MSG_OPENDS"})];
    EXPECT_EQ(open.compare(open.size() - 3, 3, " ms"), 0) << open;
}

// An enable that cannot open the engine says why.
TEST_F(TraceTest, AFailedEnableSaysWhyTheEngineDidNotOpen)
{
    struct Case {
        void (*breakIt)();
        const char* why;
    };
    const Case cases[] = {
        {[] { DeleteFileA((SettingsFolder() + "scan1.ini").c_str()); },
         "engine not opened: the default scanner has no settings file"},
        {RemoveEngine, "engine not loaded: "},
    };
    for (const Case& c : cases) {
        WriteStandardSettings(4);
        ASSERT_TRUE(InstallEngine());
        c.breakIt();
        ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
        EXPECT_EQ(Enable(), TWRC_FAILURE) << c.why;
        ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
        std::vector<std::string> lines = ReadTextLines(path);
        size_t enable = FindLine(lines, 0, {"DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS",
                                            "TWRC_FAILURE TWCC_LOWMEMORY"});
        EXPECT_LT(enable, lines.size()) << c.why;
        EXPECT_LT(FindLine(lines, 0, {c.why}), enable) << c.why;
        UnloadDataSource(&ds);   // closes the trace; the next load starts a new one
        DeleteFileA(path.c_str());
        ASSERT_TRUE(LoadDataSource(&ds));
    }
}

// The notifications say which way they went: the entry point a TWAIN 2
// manager handed over, or TWAIN_32.DLL's export.
TEST_F(TraceTest, NotificationsNameTheWayToTheManager)
{
    struct Case {
        bool asTwain2;
        const char* way;
    };
    const Case cases[] = {
        {false, "MSG_XFERREADY through TWAIN_32.DLL: TWRC_SUCCESS"},
        {true, "MSG_XFERREADY through the manager's entry point: TWRC_SUCCESS"},
    };
    for (const Case& c : cases) {
        UnloadDataSource(&ds);   // closes the trace, which is then emptied
        DeleteFileA(path.c_str());
        dsm.reset();
        ASSERT_TRUE(LoadDataSource(&ds));
        RunOnePageJob(c.asTwain2);
        std::vector<std::string> lines = ReadTextLines(path);
        size_t open = FindLine(lines, 0, {"DG_CONTROL DAT_IDENTITY MSG_OPENDS", "TWRC_SUCCESS"});
        EXPECT_LT(open, lines.size()) << c.way;
        EXPECT_EQ(FindLine(lines, 0, {"DG_CONTROL DAT_ENTRYPOINT MSG_SET", "TWRC_SUCCESS"}) < open,
                  c.asTwain2)
            << c.way;
        EXPECT_LT(FindLine(lines, open, {c.way}), lines.size()) << c.way;
        EXPECT_EQ(FindLine(lines, 0, {"notification DG_CONTROL DAT_NULL"}),
                  FindLine(lines, 0, {c.way}))
            << c.way;
    }
}

TEST_F(UntracedTest, WithoutTheVariableNoFileIsWrittenAndALaterOneWaitsForTheNextLoad)
{
    RunOnePageJob();
    // Read at the load's first call: naming a file now changes nothing.
    SetEnvironmentVariableA(traceVariable, path.c_str());
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
    EXPECT_FALSE(FileExists(path));

    UnloadDataSource(&ds);
    ASSERT_TRUE(LoadDataSource(&ds));
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    std::vector<std::string> lines = ReadTextLines(path);
    EXPECT_LT(FindLine(lines, 0, {"DG_CONTROL DAT_IDENTITY MSG_OPENDS", "TWRC_SUCCESS"}),
              lines.size());
}

// A file that cannot be opened leaves the source working untraced.
TEST_F(UntracedTest, AnUnwritableTraceFileLeavesTheSourceWorking)
{
    UnloadDataSource(&ds);
    std::string folder = path + ".folder";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    SetEnvironmentVariableA(traceVariable, folder.c_str());   // a folder is no file
    ASSERT_TRUE(LoadDataSource(&ds));
    RunOnePageJob();
    RemoveDirectoryA(folder.c_str());
}

} // namespace
