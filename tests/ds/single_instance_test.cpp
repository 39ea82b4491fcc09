// Only one process at a time has the source open: a second one is warned
// with a box and refused; one process may open and close it at will.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "support/child_process.h"
#include "support/ds_harness.h"
#include "support/message_box_watcher.h"

namespace {

const char traceFile[] = "c:\\twsrc.log";
const char instanceMutexName[] = "Mutex object for Quellor TWAIN";
const DWORD helperTimeoutMs = 20000;

void CreateTraceFile()
{
    HANDLE file = CreateFileA(traceFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "trace\r\n", 7, &written, nullptr);
    CloseHandle(file);
}

bool TraceFileExists()
{
    return GetFileAttributesA(traceFile) != INVALID_FILE_ATTRIBUTES;
}

bool InstanceMutexExists()
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, instanceMutexName);
    if (mutex == nullptr)
        return false;
    CloseHandle(mutex);
    return true;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadDataSource(&ds)); }
    void TearDown() override
    {
        StopChild(&holder);
        CloseSource(ds);
        UnloadDataSource(&ds);
        DeleteFileA(traceFile);
    }

    // A second process that opens the source and keeps it open.
    void StartHolder()
    {
        ASSERT_TRUE(StartChild("ql_probe.exe", "hold", &holder));
        ASSERT_TRUE(ReadChildUntil(&holder, "open=", helperTimeoutMs)) << holder.received;
        ASSERT_TRUE(ReadChildUntil(&holder, "\n", helperTimeoutMs)) << holder.received;
        ASSERT_EQ(OutputValue(holder.received, "open"), std::to_string(TWRC_SUCCESS))
            << holder.received;
    }

    DsSession ds;
    ChildProcess holder;
};

TEST_F(SingleInstanceTest, OpenWhileAnotherProcessHoldsItWarnsAndRefuses)
{
    ASSERT_NO_FATAL_FAILURE(StartHolder());
    TW_IDENTITY before = {};
    CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_GET, &before);
    CreateTraceFile();

    MessageBoxWatcher watcher(GetCurrentThreadId());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(OpenSource(ds), TWRC_FAILURE);
        EXPECT_EQ(watcher.Warnings(), attempt);
        EXPECT_EQ(ReadConditionCode(ds), TWCC_MAXCONNECTIONS);
        EXPECT_TRUE(TraceFileExists());
        // Still closed, and the identity is the one built at load.
        TW_IDENTITY after = {};
        CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_GET, &after);
        EXPECT_EQ(memcmp(&before, &after, sizeof(after)), 0);
        EXPECT_EQ(CloseSource(ds), TWRC_FAILURE);
        EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    }

    // The refused attempts kept no handle: once the holder is gone, the
    // name is free and the open succeeds without a box.
    StopChild(&holder);
    EXPECT_EQ(OpenSource(ds), TWRC_SUCCESS);
    EXPECT_EQ(watcher.Warnings(), 2);
    EXPECT_EQ(watcher.Others(), 0);
}

TEST_F(SingleInstanceTest, OpenCloseOpenInOneProcessDeletesTheTraceFileEachTime)
{
    MessageBoxWatcher watcher(GetCurrentThreadId());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CreateTraceFile();
        ASSERT_TRUE(TraceFileExists());
        EXPECT_EQ(OpenSource(ds), TWRC_SUCCESS);
        EXPECT_FALSE(TraceFileExists());
        EXPECT_TRUE(InstanceMutexExists());
        EXPECT_EQ(CloseSource(ds), TWRC_SUCCESS);
        EXPECT_FALSE(InstanceMutexExists()) << "the close kept the mutex";
    }
    EXPECT_EQ(watcher.Warnings() + watcher.Others(), 0);
}

TEST_F(SingleInstanceTest, AnotherProcessCanOpenOnceThisOneHasClosed)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(StartHolder());
}

} // namespace
