/*
 * Runs blocking yes/no questions side by side under one time limit. ProbeWithin gives each probe a
 * detached thread, which writes its answer into a slot of a shared Answers block, while the caller
 * sleeps in short turns until the slots are full, a stop is requested or the deadline passes. The
 * slots then become the results, in the order of the probes.
 */
#include "DisplayProbe.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "StopRequest.h"

namespace {

// Shared with the probes' threads, which may outlive the wait.
struct Answers {
    std::mutex mutex;
    std::condition_variable answered;
    // One slot per probe, empty until it has answered; read and written under mutex.
    std::vector<std::optional<bool>> answers;
};

// How often the wait looks for a stop request.
constexpr std::chrono::milliseconds kStopCheck{20};

}  // namespace

std::vector<ProbeAnswer> ProbeWithin(const std::vector<std::function<bool()>>& probes,
                                     std::chrono::milliseconds bound) {
    auto shared = std::make_shared<Answers>();
    shared->answers.resize(probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        try {
            // The thread holds its own copies of the shared pointer and the probe, so one that
            // answers after the return still writes into live memory.
            std::thread([shared, i, probe = probes[i]] {
                const bool yes = probe();
                const std::lock_guard<std::mutex> lock(shared->mutex);
                shared->answers[i] = yes;
                shared->answered.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // Without a thread the probe could block for ever: the display counts as one that
            // does not answer.
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->answers[i] = false;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock<std::mutex> lock(shared->mutex);
    bool stopped = false;
    for (;;) {
        bool all = true;
        for (const std::optional<bool>& answer : shared->answers) {
            all = all && answer.has_value();
        }
        stopped = tavrel::StopRequested();
        if (all || stopped || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        // Frees the mutex while it sleeps, so that probes can store their answers.
        shared->answered.wait_for(lock, kStopCheck);
    }
    std::vector<ProbeAnswer> result;
    for (const std::optional<bool>& answer : shared->answers) {
        if (answer) {
            result.push_back(*answer ? ProbeAnswer::Yes : ProbeAnswer::No);
        } else {
            result.push_back(stopped ? ProbeAnswer::Stopped : ProbeAnswer::NoAnswerInTime);
        }
    }
    return result;
}
