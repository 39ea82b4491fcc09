// The trace file: appended to, one whole stamped line per call from any
// thread, cut lines still ending; and the names it prints for numbers.
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/trace.h"
#include "core/trace_names.h"
#include "support/image_fixtures.h"

namespace {

// The trace is tested through its file: the variable named by traceVariable is set to a path,
// StartTrace is called, TraceLog writes, and the lines are read back and compared without their
// stamps, which differ from run to run. The variable has to be set before StartTrace. Number names
// are checked apart from this, straight from their tables.
const char stampedLinePattern[] = "%2u:%2u:%2u.%3u [%lu]%n";

// The text after a line's time and thread stamp; empty when the stamp is
// not there.
std::string TextAfterStamp(const std::string& line)
{
    unsigned hour, minute, second, millisecond;
    unsigned long thread;
    // sscanf does not count %n in its result, so five numbers can be read without the closing
    // bracket. In that case this stays -1 and the line is rejected.
    int consumed = -1;
    if (sscanf(line.c_str(), stampedLinePattern, &hour, &minute, &second, &millisecond, &thread,
               &consumed) != 5 ||
        consumed < 0 || line.compare(static_cast<size_t>(consumed), 1, " ") != 0)
        return std::string();
    // Drops exactly one space, so a tab that begins the traced text survives. For "12:34:56.789
    // [1234] ret=1" consumed is 19 and the text starts at 20.
    return line.substr(static_cast<size_t>(consumed) + 1);
}

class TraceFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH] = "";
        GetTempPathA(MAX_PATH, temp);
        // The process id keeps test processes running side by side out of each other's file.
        path = std::string(temp) + "qltwain_unit_trace_" +
               std::to_string(GetCurrentProcessId()) + ".log";
        // The trace appends, so lines left by an earlier run would upset the line counts.
        DeleteFileA(path.c_str());
        SetEnvironmentVariableA(traceVariable, path.c_str());
    }
    void TearDown() override
    {
        // Stopped before the deletion, since Windows can refuse to delete a file that is still
        // open.
        StopTrace();
        DeleteFileA(path.c_str());
    }
    std::string path;
};

TEST_F(TraceFileTest, AppendsStampedLinesAfterWhatTheFileHeld)
{
    ASSERT_TRUE(WriteBytes(path, Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r', '\r', '\n'}));
    StartTrace();
    ASSERT_TRUE(TraceIsOn());
    // Text ending in CR LF, in LF alone or in no break at all must each give one line, with no
    // blank line after it.
    TraceLog("MSG_ENABLEDS\r\n");
    TraceLog("\tSetCurrentPixelType:%d\r\n", 2);
    TraceLog("ret=%d\n", 1);
    TraceLog("no line break");
    // Each line is in the file as soon as the call returns.
    std::vector<std::string> lines = ReadTextLines(path);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "earlier");
    const char* const texts[] = {"MSG_ENABLEDS", "\tSetCurrentPixelType:2", "ret=1",
                                 "no line break"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(TextAfterStamp(lines[i + 1]), texts[i]) << lines[i + 1];
}

TEST_F(TraceFileTest, WithoutTheVariableNothingIsOpenedOrWritten)
{
    // A null value removes the variable and "" sets it empty. The cast gives both elements one
    // type, which the braced list needs.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SetEnvironmentVariableA(traceVariable, value);
        StartTrace();
        EXPECT_FALSE(TraceIsOn());
        TraceLog("nowhere");
    }
    EXPECT_FALSE(FileExists(path));
}

TEST_F(TraceFileTest, LinesFromManyThreadsStayWhole)
{
    const int threads = 4;
    const int linesPerThread = 200;
    StartTrace();
    ASSERT_TRUE(TraceIsOn());
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int n = 0; n < linesPerThread; ++n)
                TraceLog("writer %d line %d of a text long enough to be cut by a torn write", t,
                         n);
        });
    }
    // The file is read only after every writer has finished, so a missing line is a lost one.
    for (std::thread& writer : writers)
        writer.join();

    std::set<std::pair<int, int>> seen;
    for (const std::string& line : ReadTextLines(path)) {
        int t = -1, n = -1;
        char tail[80] = "";
        ASSERT_EQ(sscanf(TextAfterStamp(line).c_str(), "writer %d line %d of a %79[^\n]", &t, &n,
                         tail),
                  3)
            << line;
        EXPECT_STREQ(tail, "text long enough to be cut by a torn write") << line;
        seen.insert({t, n});
    }
    // The set holds distinct pairs, so 4 threads of 200 lines must give 800; a line written twice
    // cannot hide a lost one.
    EXPECT_EQ(seen.size(), static_cast<size_t>(threads * linesPerThread));
}

TEST_F(TraceFileTest, ATooLongLineIsCutAndStillEnds)
{
    StartTrace();
    std::string longText(5000, 'x');
    TraceLog("%s", longText.c_str());
    TraceLog("after");
    std::vector<std::string> lines = ReadTextLines(path);
    // Had the cut line lost its break, "after" would have run on in the same line.
    ASSERT_EQ(lines.size(), 2u);
    std::string cut = TextAfterStamp(lines[0]);
    // The exact limit is left open: over 900 characters must survive, but fewer than the 5000
    // passed.
    EXPECT_GT(cut.size(), 900u);
    EXPECT_LT(cut.size(), longText.size());
    EXPECT_EQ(cut, std::string(cut.size(), 'x'));
    EXPECT_EQ(TextAfterStamp(lines[1]), "after");
}

TEST(TraceNamesTest, KnownNumbersByNameOthersInHex)
{
    struct Case {
        const TraceName* table;
        TW_UINT32 value;
        const char* expected;
    };
    // Unknown numbers are padded to at least four hex digits, so 8 gives "0x0008", while
    // 0x00010000 needs five and gives "0x10000".
    const Case cases[] = {
        {dataGroupNames, DG_CONTROL, "DG_CONTROL"},
        {dataGroupNames, DG_IMAGE, "DG_IMAGE"},
        {dataGroupNames, 0x00010000, "0x10000"},
        {dataTypeNames, DAT_NULL, "DAT_NULL"},
        {dataTypeNames, DAT_ENTRYPOINT, "DAT_ENTRYPOINT"},
        {dataTypeNames, DAT_EXTIMAGEINFO, "DAT_EXTIMAGEINFO"},
        {dataTypeNames, 0x0777, "0x0777"},
        {messageNames, MSG_OPENDS, "MSG_OPENDS"},
        {messageNames, MSG_ENDXFER, "MSG_ENDXFER"},
        {messageNames, 0x0009, "0x0009"},
        {returnCodeNames, TWRC_XFERDONE, "TWRC_XFERDONE"},
        {returnCodeNames, 8, "0x0008"},
        {conditionCodeNames, TWCC_SEQERROR, "TWCC_SEQERROR"},
        {conditionCodeNames, 7, "0x0007"},
        {capabilityNames, ICAP_XRESOLUTION, "ICAP_XRESOLUTION"},
        {capabilityNames, CAP_XFERCOUNT, "CAP_XFERCOUNT"},
        {capabilityNames, 0x1013, "0x1013"},
    };
    for (const Case& c : cases) {
        // Stays in scope until the comparison is done, since the returned text may lie in it.
        HexText spare;
        EXPECT_STREQ(NameOf(c.table, c.value, &spare), c.expected) << c.value;
    }
}

} // namespace
