// The asynchronous runtime behind the commands that do not run on the main thread: a pool for
// blocking work (`run_blocking`) and a few workers for tasks that wait on the system themselves.
#pragma once

#include "answer.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <source_location>
#include <thread>
#include <vector>

namespace host::run {

// Threads are started as work arrives, up to `max_threads`; work beyond that waits in order.
// Destruction waits for the work already handed in.
class Pool {
public:
    explicit Pool(std::size_t max_threads);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void submit(std::function<void()> work);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t max_threads_;
    bool stopping_ = false;
};

struct Runtime {
    Pool blocking{64};  // dialogs and network probes hold a thread for seconds, so allow many
    Pool tasks{4};
};

// Runs `work`, turning an exception that escapes it into the error "the command panicked: " and its
// description, so a faulty command never takes the host down. The log gets its "panic at" line:
// a panic logged its own place already; any other exception is placed at `where`, the command's
// row in the table.
Answer guarded(const std::function<Answer()>& work, const std::source_location& where);

// Hands `work` to the pool for blocking work and answers through `respond` when it ends.
void run_blocking(Pool& pool, std::function<Answer()> work, Respond respond, const std::source_location& where);

}  // namespace host::run
