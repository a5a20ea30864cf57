// A stop request, once stops are outcomes, is recorded and wakes the program instead of ending
// it: the program ends the work in progress and logs the stop itself.
#include "StopRequest.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#endif

namespace {

// Whether the wake handle says a stop came, waiting up to `ms`.
bool Woken(int ms) {
    const std::intptr_t handle = tavrel::StopWakeHandle();
#ifdef _WIN32
    return WaitForSingleObject(reinterpret_cast<HANDLE>(handle), static_cast<DWORD>(ms)) ==
           WAIT_OBJECT_0;
#else
    pollfd wake{static_cast<int>(handle), POLLIN, 0};
    return poll(&wake, 1, ms) == 1;
#endif
}

TEST(StopRequest, ASignalOrConsoleEventIsRecordedAndWakesTheProgram) {
    tavrel::TakeStopsAsOutcomes();
    tavrel::seams::ClearStopRequest();
    EXPECT_FALSE(Woken(0));
#ifdef _WIN32
    // Ctrl+C to this console's process group; the handler runs on a thread of its own.
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        GTEST_SKIP() << "no console to send Ctrl+C to";
    }
    const char* name = "Ctrl+C";
#else
    // Still running after raise() returns: the signal was only recorded.
    ASSERT_EQ(raise(SIGTERM), 0);
    const char* name = "SIGTERM";
#endif
    ASSERT_TRUE(Woken(5000));
    EXPECT_TRUE(tavrel::StopRequested());
    EXPECT_EQ(tavrel::StopName(), name);
    EXPECT_STREQ(tavrel::MakeStopError(tavrel::StopPhase::DuringTransfer).what(),
                 (std::string("stopped by ") + name +
                  " during the transfer: the server may have part or all of it")
                     .c_str());
    EXPECT_THROW(tavrel::ThrowIfStopRequested(tavrel::StopPhase::BeforeTransfer),
                 tavrel::StopError);
    tavrel::seams::ClearStopRequest();
    EXPECT_FALSE(tavrel::StopRequested());
    EXPECT_FALSE(Woken(0));
}

// The signals that carry one stop (timeout sends SIGTERM to the run and then to its process
// group; a console's Ctrl+C reaches every process on it) are one request: the second, close
// behind the first, neither ends the process nor changes what was recorded.
TEST(StopRequest, ASecondSignalCloseBehindTheFirstJoinsIt) {
    tavrel::TakeStopsAsOutcomes();
    tavrel::seams::ClearStopRequest();
#ifdef _WIN32
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        GTEST_SKIP() << "no console to send Ctrl+C to";
    }
    ASSERT_TRUE(Woken(5000));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
    const char* name = "Ctrl+C";
#else
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(raise(SIGINT), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    const char* name = "SIGTERM";
#endif
    ASSERT_TRUE(Woken(5000));
    EXPECT_EQ(tavrel::StopName(), name);
    tavrel::seams::ClearStopRequest();
}

// Once the run's work is over, a stop that came before is still there to be answered; after the
// close, none is recorded any more (a first one then ends the process at once).
TEST(StopRequest, ClosingTellsWhetherAStopCameBefore) {
    tavrel::TakeStopsAsOutcomes();
    tavrel::seams::ClearStopRequest();
    tavrel::RequestStop("a log-off or shutdown");
    EXPECT_FALSE(tavrel::CloseStopRequests());
    EXPECT_TRUE(tavrel::StopRequested());
    tavrel::seams::ClearStopRequest();
    EXPECT_TRUE(tavrel::CloseStopRequests());
    tavrel::RequestStop("a log-off or shutdown");
    EXPECT_FALSE(tavrel::StopRequested());
    tavrel::seams::ClearStopRequest();
}

#ifdef _WIN32

// taskkill without /F posts WM_CLOSE to the program's windows. While the window's thread reads
// the data file or sends it, the request waits in its queue: it is a stop, answered at once.
TEST(StopRequest, ACloseRequestWaitingInTheQueueIsAStop) {
    tavrel::TakeStopsAsOutcomes();
    tavrel::seams::ClearStopRequest();
    // A message-only window: it takes posted messages without a desktop to show on (Wine
    // without a display has none).
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(tavrel::StopRequested());
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_TRUE(tavrel::StopRequested());
    EXPECT_EQ(tavrel::StopName(), "a close request");
    EXPECT_TRUE(Woken(0));
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
    }
    DestroyWindow(window);
    tavrel::seams::ClearStopRequest();
}

#endif

#ifndef _WIN32

// Started with standard streams closed (directly, without the launcher that gives them
// /dev/null), the wake pipe must not take their numbers: standard error would write into it.
// A write to a pipe whose reader has gone is an error, not the end of the process.
TEST(StopRequest, TheWakePipeStaysAboveTheStandardStreamsAndADeadPipeEndsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto installWithStreamsClosed = [] {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        tavrel::InstallStopHandlers();
        if (tavrel::StopWakeHandle() <= STDERR_FILENO) {
            std::_Exit(2);
        }
        int ends[2];
        if (pipe(ends) != 0) {
            std::_Exit(3);
        }
        close(ends[0]);
        const char byte = 'x';
        std::_Exit(write(ends[1], &byte, 1) == -1 && errno == EPIPE ? 0 : 4);
    };
    EXPECT_EXIT(installWithStreamsClosed(), ::testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
