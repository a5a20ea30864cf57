// A stop request, once stops are outcomes, is recorded and wakes the program instead of ending
// it: the program ends the work in progress and logs the stop itself.
#include "StopRequest.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>

#include <csignal>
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

}  // namespace
