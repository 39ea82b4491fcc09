// Waiting for the next page and DAT_PENDINGXFERS, against a stand-in
// engine window that answers NextPageRequest from a script and the
// source's own message window procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_messages.h"
#include "engine/message_window.h"
#include "core/source_context.h"
#include "xfer/pending_xfers.h"

namespace {

// Runs the source's page wait and its DAT_PENDINGXFERS handler on the test thread against two
// message-only windows that stand for the engine and the source. A request reaches
// StandInEngineProc, which logs it and posts the next scripted answer to the source's window; the
// answer takes effect only once that thread dispatches it to MessageWindowProc. Both sides meet in
// the global sourceContext, so SetUp puts it into the middle of a job and TearDown takes it back
// to closed. Tests that loop over cases call TearDown and then SetUp for each case, so that no
// window, event, log or flag carries over.
struct Answer {
    WPARAM page;
    // 0 announces a page and 1 ends the job: {5, 0} leads MSG_ENDXFER to Count 1, {6, 1} to Count
    // 0 and a JobDoneMessage.
    LPARAM endFlag;
};

// Used up from the front. With nothing left, a request is logged but gets no answer, so the wait
// has to end by other means.
std::vector<Answer> script;        // answers to NextPageRequest, in order
std::vector<std::string> engineLog;

LRESULT CALLBACK StandInEngineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case NextPageRequest:
        engineLog.push_back("NextPageRequest");
        if (!script.empty()) {
            // Posted, as the real engine does: the source must dispatch it.
            PostMessageA(sourceContext.messageWindow, PageArrivedMessage, script.front().page,
                         script.front().endFlag);
            // One request uses one answer. With {{6, 1}, {7, 0}} the 7 stays unread until the
            // source asks a second time, which lets a test notice a request too many.
            script.erase(script.begin());
        }
        return 0;
    case JobDoneMessage:
        engineLog.push_back("JobDoneMessage");
        return 0;
    case XferFailedMessage:
        engineLog.push_back("XferFailedMessage");
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The class stays registered when its window is destroyed, so from the second SetUp on
// RegisterClassA fails and the window is made from the class already there. That is why its result
// is not looked at; SetUp checks the window handle instead.
HWND CreateTestWindow(const char* className, WNDPROC procedure)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
}

bool EventSignalled()
{
    // A timeout of 0 only looks. The event is manual-reset, so looking does not clear the signal.
    return WaitForSingleObject(sourceContext.pageArrivedEvent, 0) == WAIT_OBJECT_0;
}

class PageWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script.clear();
        engineLog.clear();
        sourceContext.messageWindow = CreateTestWindow("QLTestMessageWindow", MessageWindowProc);
        sourceContext.engineWindow = CreateTestWindow("QLTestEngine", StandInEngineProc);
        ASSERT_NE(sourceContext.messageWindow, nullptr);
        ASSERT_NE(sourceContext.engineWindow, nullptr);
        // Manual-reset and unsignalled at the start: once set it stays set until someone resets
        // it. The checks on EventSignalled rely on this to show that the source did the reset.
        sourceContext.pageArrivedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        sourceContext.scanEndFlag = 0;
        sourceContext.xferReadySent = 1;   // a job is under way
        sourceContext.engineClosed = 0;
        sourceContext.jobEndAnswered = 0;
        // A known starting page, so that a test can tell a new page (2, 4, 5) from a call that
        // left the index alone.
        sourceContext.arrivedPageIndex = 1;
        sourceContext.state = StateTransferring;
    }
    void TearDown() override
    {
        // The "engine gone" case has already destroyed this window by the time TearDown runs.
        if (IsWindow(sourceContext.engineWindow))
            DestroyWindow(sourceContext.engineWindow);
        DestroyWindow(sourceContext.messageWindow);
        CloseHandle(sourceContext.pageArrivedEvent);
        sourceContext.engineWindow = nullptr;
        sourceContext.messageWindow = nullptr;
        sourceContext.pageArrivedEvent = nullptr;
        sourceContext.scanEndFlag = 1;
        sourceContext.xferReadySent = 0;
        sourceContext.engineClosed = 0;
        sourceContext.jobEndAnswered = 0;
        sourceContext.state = StateClosed;
    }
    // Calls the handler directly. The condition code is set to success first, so a failure code
    // seen afterwards comes from this call and not from an earlier one.
    TW_UINT16 Pending(TW_UINT16 MSG, TW_PENDINGXFERS* pending)
    {
        TripletCall call = {nullptr, DG_CONTROL, DAT_PENDINGXFERS, MSG, pending};
        sourceContext.conditionCode = TWCC_SUCCESS;
        return PendingXfersMsg(&call);
    }
    // Milliseconds the wait took.
    DWORD TimedWait()
    {
        DWORD start = GetTickCount();
        WaitForPageArrival();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        return GetTickCount() - start;
    }
};

DWORD WINAPI PostPageLater(LPVOID)
{
    // Gives the test thread time to enter the wait, so the page arrives while it is waiting rather
    // than before.
    Sleep(50);
    PostMessageA(sourceContext.messageWindow, PageArrivedMessage, 4, 0);
    return 0;
}

TEST_F(PageWaitTest, APostedPageIsTakenAsSoonAsItComes)
{
    HANDLE poster = CreateThread(nullptr, 0, PostPageLater, nullptr, 0, nullptr);
    DWORD elapsed = TimedWait();
    // The poster reads sourceContext, so it must be finished before TearDown clears the window
    // handle there.
    WaitForSingleObject(poster, 5000);
    CloseHandle(poster);
    EXPECT_EQ(sourceContext.arrivedPageIndex, 4);
    // Posted after 50 ms; a wait that dispatched only between 500 ms slices
    // would take half a second.
    EXPECT_LT(elapsed, 300u);
    // The wait has to reset the event itself; a signal left over would end the next wait before
    // its page came.
    EXPECT_FALSE(EventSignalled());
}

DWORD WINAPI PostPageAfterASlice(LPVOID)
{
    // Longer than one 500 ms slice, so the wait has to go into a second slice with the quit
    // request still pending.
    Sleep(700);
    PostMessageA(sourceContext.messageWindow, PageArrivedMessage, 4, 0);
    return 0;
}

// Milliseconds of processor time the calling thread has used.
ULONGLONG ThreadCpuMilliseconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    ULARGE_INTEGER k = {{kernel.dwLowDateTime, kernel.dwHighDateTime}};
    ULARGE_INTEGER u = {{user.dwLowDateTime, user.dwHighDateTime}};
    // FILETIME counts units of 100 ns, and 10,000 of them make a millisecond: 156,250 units give
    // 15 ms.
    return (k.QuadPart + u.QuadPart) / 10000;
}

TEST_F(PageWaitTest, AQuitRequestDoesNotTurnTheWaitIntoABusyLoop)
{
    PostQuitMessage(3);
    HANDLE poster = CreateThread(nullptr, 0, PostPageAfterASlice, nullptr, 0, nullptr);
    ULONGLONG cpuBefore = ThreadCpuMilliseconds();
    DWORD elapsed = TimedWait();
    ULONGLONG cpu = ThreadCpuMilliseconds() - cpuBefore;
    WaitForSingleObject(poster, 5000);
    CloseHandle(poster);
    EXPECT_EQ(sourceContext.arrivedPageIndex, 4);
    EXPECT_LT(elapsed, 2000u);
    // With the page posted after 700 ms the limit is about 175 ms of processor time. A loop that
    // the pending quit request wakes again and again would use nearly all of the 700.
    EXPECT_LT(cpu, elapsed / 4) << "waited " << elapsed << " ms";
    // The quit request is still there for the application's own loop.
    MSG message = {};
    // Removing the request also keeps it from the tests that run later on this thread.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
}

// Both reasons to stop are present. The bound of 400 ms is shorter than a slice, so the event must
// be noticed before a slice has run out, unlike in the cases of the next test, where no event is
// set.
TEST_F(PageWaitTest, ASignalledEventEndsTheWaitBeforeTheEndOfTheJobIsSeen)
{
    SetEvent(sourceContext.pageArrivedEvent);
    sourceContext.scanEndFlag = 1;
    EXPECT_LT(TimedWait(), 400u);
    EXPECT_FALSE(EventSignalled());
}

TEST_F(PageWaitTest, TheWaitEndsWhenNoPageCanCome)
{
    const struct {
        const char* name;
        void (*apply)();
    } cases[] = {
        {"job ended", [] { sourceContext.scanEndFlag = 1; }},
        {"dialog closed, window kept", [] { sourceContext.engineClosed = 1; }},
        {"engine gone", [] { DestroyWindow(sourceContext.engineWindow); }},
        {"no event, job ended",
         [] {
             CloseHandle(sourceContext.pageArrivedEvent);
             sourceContext.pageArrivedEvent = nullptr;
             sourceContext.scanEndFlag = 1;
         }},
    };
    for (const auto& c : cases) {
        // The fixture has already run SetUp once, so each round first releases what the previous
        // one made. The last round is released by the fixture's own TearDown.
        TearDown();
        SetUp();
        c.apply();
        DWORD elapsed = TimedWait();
        // One slice runs out before the end of the job is looked at.
        EXPECT_GE(elapsed, 400u) << c.name;
        EXPECT_LT(elapsed, 1500u) << c.name;
    }
}

TEST_F(PageWaitTest, EndXferFetchesTheNextPage)
{
    script = {{5, 0}};
    // Both values are markers: Count must be overwritten with 1, while EOJ must come back as the
    // caller left it.
    TW_PENDINGXFERS pending = {0xFFFF, 0x12345678};
    EXPECT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    EXPECT_EQ(pending.EOJ, 0x12345678u);
    EXPECT_EQ(sourceContext.state, StateXferReady);
    EXPECT_EQ(sourceContext.arrivedPageIndex, 5);
    EXPECT_EQ(engineLog, std::vector<std::string>({"NextPageRequest"}));
}

TEST_F(PageWaitTest, EndXferAtTheEndOfTheJobTellsTheEngine)
{
    script = {{6, 1}};
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    EXPECT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    // The state is StateXferReady even with Count 0; in these tests it is MSG_RESET that leads on
    // to StateEnabled.
    EXPECT_EQ(sourceContext.state, StateXferReady);
    EXPECT_EQ(engineLog, std::vector<std::string>({"NextPageRequest", "JobDoneMessage"}));
}

TEST_F(PageWaitTest, EndXferWhenTheDialogWasClosedEndsTheJob)
{
    // The script is empty as well, so no page can arrive and the call has to give up by itself,
    // within the 1500 ms checked below.
    sourceContext.engineClosed = 1;   // the engine answers nothing any more
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    DWORD start = GetTickCount();
    EXPECT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_LT(GetTickCount() - start, 1500u);
    EXPECT_EQ(pending.Count, 0);
}

// In 600 MSG_ENDXFER skips the pending page, in 700 it ends the transfer;
// before a page is announced the engine owes none and nothing is asked.
TEST_F(PageWaitTest, EndXferByState)
{
    const struct {
        TW_INT32 state;
        TW_UINT16 result;
        TW_UINT16 count;
        TW_INT32 stateAfter;
        std::vector<std::string> log;
    } cases[] = {
        {StateClosed, TWRC_FAILURE, 0xFFFF, StateClosed, {}},
        {StateOpen, TWRC_FAILURE, 0xFFFF, StateOpen, {}},
        {StateEnabled, TWRC_FAILURE, 0xFFFF, StateEnabled, {}},
        {StateXferReady, TWRC_SUCCESS, 1, StateXferReady, {"NextPageRequest"}},
        {StateTransferring, TWRC_SUCCESS, 1, StateXferReady, {"NextPageRequest"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        TearDown();
        SetUp();
        sourceContext.state = c.state;
        script = {{2, 0}};
        TW_PENDINGXFERS pending = {0xFFFF, 0};
        DWORD start = GetTickCount();
        EXPECT_EQ(Pending(MSG_ENDXFER, &pending), c.result);
        // Less than one slice: a refused call must not wait, and an accepted one must go on as
        // soon as the posted answer is there.
        EXPECT_LT(GetTickCount() - start, 400u);
        EXPECT_EQ(sourceContext.conditionCode,
                  c.result == TWRC_SUCCESS ? TWCC_SUCCESS : TWCC_SEQERROR);
        EXPECT_EQ(pending.Count, c.count);
        EXPECT_EQ(sourceContext.state, c.stateAfter);
        EXPECT_EQ(engineLog, c.log);
        // An accepted call takes page 2 from the script; a refused one leaves the 1 from SetUp.
        EXPECT_EQ(sourceContext.arrivedPageIndex, c.result == TWRC_SUCCESS ? 2 : 1);
    }
}

// Once Count 0 is answered the job is over: nothing more is asked of the
// engine and nothing is waited for, until the next job's first page.
TEST_F(PageWaitTest, AfterTheEndOfTheJobCountZeroComesAtOnce)
{
    // The second answer belongs to the next job. If one of the calls in between asked the engine
    // again, the log would grow and page 7 would be gone too early.
    script = {{6, 1}, {7, 0}};
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    ASSERT_EQ(pending.Count, 0);
    const std::vector<std::string> endOfJob = {"NextPageRequest", "JobDoneMessage"};
    ASSERT_EQ(engineLog, endOfJob);

    // As Wine's twain_32 and TWAINDSM's applications do after the job.
    sourceContext.scanEndFlag = 0;   // even with no end flag left behind
    for (TW_UINT16 MSG : {MSG_ENDXFER, MSG_GET, MSG_ENDXFER}) {
        SCOPED_TRACE(MSG);
        pending.Count = 0xFFFF;
        DWORD start = GetTickCount();
        EXPECT_EQ(Pending(MSG, &pending), TWRC_SUCCESS);
        EXPECT_LT(GetTickCount() - start, 100u);
        EXPECT_EQ(pending.Count, 0);
        EXPECT_EQ(sourceContext.state, StateXferReady);
    }
    EXPECT_EQ(engineLog, endOfJob);

    // The next job's first page: the walk asks the engine again.
    PostMessageA(sourceContext.messageWindow, PageArrivedMessage, 1, 0);
    // Nothing is waiting at this point, so the test dispatches the posted page itself; until
    // MessageWindowProc has seen it, the source still takes the job as over.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    pending.Count = 0xFFFF;
    EXPECT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    EXPECT_EQ(sourceContext.arrivedPageIndex, 7);
    EXPECT_EQ(engineLog, std::vector<std::string>({"NextPageRequest", "JobDoneMessage",
                                                   "NextPageRequest"}));
}

TEST_F(PageWaitTest, ResetFetchesTheRestOfTheJobAndEndsIt)
{
    const struct {
        std::vector<Answer> answers;
        size_t requests;
    } cases[] = {
        {{{2, 0}, {3, 1}}, 2},
        {{{2, 0}, {3, 0}, {4, 1}}, 3},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        script = c.answers;
        TW_PENDINGXFERS pending = {0xFFFF, 0};
        EXPECT_EQ(Pending(MSG_RESET, &pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0);
        EXPECT_EQ(sourceContext.state, StateEnabled);
        std::vector<std::string> expected(c.requests, "NextPageRequest");
        expected.push_back("JobDoneMessage");
        EXPECT_EQ(engineLog, expected);
    }
}

TEST_F(PageWaitTest, ResetWithTheJobOverAsksForNothing)
{
    sourceContext.state = StateXferReady;
    // The end is known beforehand, so the engine is told that the job is done without being asked
    // for another page.
    sourceContext.scanEndFlag = 1;
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    EXPECT_EQ(Pending(MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(sourceContext.state, StateEnabled);
    EXPECT_EQ(engineLog, std::vector<std::string>({"JobDoneMessage"}));

    // Outside 600 and 700 nothing happens at all.
    for (TW_INT32 state : {StateOpen, StateEnabled}) {
        engineLog.clear();
        sourceContext.state = state;
        EXPECT_EQ(Pending(MSG_RESET, &pending), TWRC_FAILURE);
        EXPECT_EQ(sourceContext.conditionCode, TWCC_SEQERROR);
        EXPECT_TRUE(engineLog.empty());
    }
}

TEST_F(PageWaitTest, GetAnswersAtOnceFromTheJobAsItStands)
{
    // State 600 right after the first page: the next page is never asked
    // for, so a wait for it would never end.
    sourceContext.state = StateXferReady;
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    DWORD start = GetTickCount();
    EXPECT_EQ(Pending(MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_LT(GetTickCount() - start, 400u);
    EXPECT_EQ(pending.Count, 1);
    EXPECT_TRUE(engineLog.empty());

    // A stale signal is taken away, so a later wait is not cut short by it.
    SetEvent(sourceContext.pageArrivedEvent);
    // The job is still running here, so the signal is cleared although MSG_GET itself has nothing
    // to wait for.
    EXPECT_EQ(Pending(MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_FALSE(EventSignalled());

    sourceContext.scanEndFlag = 1;
    EXPECT_EQ(Pending(MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    // MSG_GET also tells the engine when it finds the job ended, yet leaves the state as it was.
    EXPECT_EQ(engineLog, std::vector<std::string>({"JobDoneMessage"}));
    EXPECT_EQ(sourceContext.state, StateXferReady);
}

TEST_F(PageWaitTest, GetAdmitsStatesFourToSeven)
{
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    for (TW_INT32 state : {StateOpen, StateEnabled, StateXferReady, StateTransferring}) {
        sourceContext.state = state;
        EXPECT_EQ(Pending(MSG_GET, &pending), TWRC_SUCCESS) << state;
    }
    sourceContext.state = StateClosed;
    // The successful calls above have overwritten Count, so the marker is put back to show that a
    // refused call does not write to it.
    pending.Count = 0xFFFF;
    EXPECT_EQ(Pending(MSG_GET, &pending), TWRC_FAILURE);
    EXPECT_EQ(sourceContext.conditionCode, TWCC_SEQERROR);
    EXPECT_EQ(pending.Count, 0xFFFF);
}

TEST_F(PageWaitTest, OtherMessagesAndNullDataFailAtOnce)
{
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    // StateClosed is among them on purpose: an unsupported message gives TWCC_BADPROTOCOL even
    // there, where MSG_GET gives TWCC_SEQERROR, so the message is judged before the state.
    for (TW_INT32 state : {StateClosed, StateXferReady, StateTransferring}) {
        sourceContext.state = state;
        for (TW_UINT16 msg : {MSG_SET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
            EXPECT_EQ(Pending(msg, &pending), TWRC_FAILURE) << state << " " << msg;
            EXPECT_EQ(sourceContext.conditionCode, TWCC_BADPROTOCOL);
        }
    }
    sourceContext.state = StateTransferring;
    for (TW_UINT16 msg : {MSG_GET, MSG_ENDXFER, MSG_RESET}) {
        EXPECT_EQ(Pending(msg, nullptr), TWRC_FAILURE) << msg;
        EXPECT_EQ(sourceContext.conditionCode, TWCC_BADVALUE) << msg;
    }
    // MSG_ENDXFER and MSG_RESET would both change the state and send to the engine, so the null
    // pointer has to be refused before either happens.
    EXPECT_EQ(sourceContext.state, StateTransferring);
    EXPECT_TRUE(engineLog.empty());
    EXPECT_EQ(pending.Count, 0xFFFF);
}

} // namespace
