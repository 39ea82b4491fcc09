// Only one process at a time has the source open: a second one is warned
// with a box and refused; one process may open and close it at will.
#include <gtest/gtest.h>

#include <atomic>
#include <string.h>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/ds_harness.h"

namespace {

const char traceFile[] = "c:\\twsrc.log";
const char warningText[] = "TWAIN Driver is already running.";
const char instanceMutexName[] = "Mutex object for Quellor TWAIN";
const DWORD helperTimeoutMs = 20000;
const DWORD boxCloseTimeoutMs = 5000;

// Watches one thread's top-level windows from a thread of its own and
// dismisses every message box it finds there, so none can hang a test;
// counts the warning boxes and any other box apart.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(DWORD thread) : watched(thread), worker([this] { Watch(); }) {}
    ~MessageBoxWatcher()
    {
        stop = true;
        worker.join();
    }
    int Warnings() const { return warnings; }
    int Others() const { return others; }

private:
    static BOOL CALLBACK HasWarningText(HWND child, LPARAM found)
    {
        char text[128] = "";
        GetWindowTextA(child, text, sizeof(text));
        if (strcmp(text, warningText) != 0)
            return TRUE;
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }

    static BOOL CALLBACK FindBox(HWND window, LPARAM box)
    {
        char className[16] = "";
        GetClassNameA(window, className, sizeof(className));
        if (strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
            return TRUE;
        *reinterpret_cast<HWND*>(box) = window;
        return FALSE;
    }

    void Watch()
    {
        while (!stop) {
            HWND box = nullptr;
            EnumThreadWindows(watched, FindBox, reinterpret_cast<LPARAM>(&box));
            if (box != nullptr) {
                bool warning = false;
                EnumChildWindows(box, HasWarningText, reinterpret_cast<LPARAM>(&warning));
                ++(warning ? warnings : others);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                // Count the next box only once this one is gone.
                DWORD start = GetTickCount();
                while (IsWindow(box) && GetTickCount() - start < boxCloseTimeoutMs)
                    Sleep(5);
            }
            Sleep(10);
        }
    }

    DWORD watched;
    std::atomic<bool> stop{false};
    std::atomic<int> warnings{0};
    std::atomic<int> others{0};
    std::thread worker;
};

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
