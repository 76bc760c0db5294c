/*
 * A thread pool that starts threads only when queued work outnumbers idle threads. All shared
 * state sits under one mutex. Each worker runs its item with the lock released. guarded turns
 * exceptions into error answers, and run_blocking runs guarded work on the pool and hands the
 * result to respond.
 */
#include "blocking.hpp"

#include <log/log.hpp>
#include <log/panic.hpp>

#include <exception>
#include <string>

namespace host::run {

// A limit of 0 would never start a thread, so it becomes 1.
Pool::Pool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

Pool::~Pool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Workers return only once the queue is empty, so work already queued still runs before the
    // join finishes.
    for (auto& thread : threads_) thread.join();
}

void Pool::submit(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        // Every waiting item gets a thread of its own while the limit allows, so work that waits on
        // other work never starves.
        if (queue_.size() > idle_ && threads_.size() < max_threads_) {
            threads_.emplace_back([this] { serve(); });
            // The new thread finds the item itself, so no notify is needed.
            return;
        }
    }
    wake_.notify_one();
}

void Pool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (queue_.empty() && !stopping_) {
            ++idle_;
            wake_.wait(lock);
            --idle_;
        }
        // Reached only when stopping and the queue is empty.
        if (queue_.empty()) return;
        auto work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

Answer guarded(const std::function<Answer()>& work, const std::source_location& where) {
    try {
        return work();
    } catch (const log::Panic& panic) {
        return plinth::fail(std::string("the command panicked: ") + panic.what());
    } catch (const std::exception& error) {
        log::host(log::panic_line(error.what(), where));
        return plinth::fail(std::string("the command panicked: ") + error.what());
    } catch (...) {
        log::host(log::panic_line("", where));
        return plinth::fail("the command panicked: an exception of unknown type");
    }
}

void run_blocking(Pool& pool, std::function<Answer()> work, Respond respond, const std::source_location& where) {
    pool.submit([work = std::move(work), respond = std::move(respond), where] { respond(guarded(work, where)); });
}

}  // namespace host::run
