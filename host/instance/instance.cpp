#include "instance.hpp"

#include "opened.hpp"

#include <log/log.hpp>
#include <plinth/utf8.hpp>

#include <algorithm>
#include <iostream>
#include <thread>

namespace host::instance {

namespace {

std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& t : texts) {
        if (!text.empty()) text += ' ';
        text += t;
    }
    return text;
}

void log_host(const std::string& line) { log::host(line); }

}  // namespace

void Instance::keep(LockFile file) {
    std::lock_guard lock(lock_mutex_);
    server_.reset();  // a listener belongs to the lock it came with
    lock_ = std::move(file);
}

void Instance::listen(std::unique_ptr<HandoffServer> server) {
    std::lock_guard lock(lock_mutex_);
    server_ = std::move(server);
}

bool Instance::holds_lock() {
    std::lock_guard lock(lock_mutex_);
    return lock_.has_value();
}

void Instance::serve() {
    std::lock_guard lock(lock_mutex_);
    if (server_) server_->serve();
}

void Instance::withdraw() {
    std::lock_guard lock(lock_mutex_);
    if (server_) server_->withdraw();
}

void Instance::push(Request request) {
    std::lock_guard lock(queue_mutex_);
    queue_.push(std::move(request));
}

queue::Drained<Request> Instance::take() {
    std::lock_guard lock(queue_mutex_);
    return queue_.take();
}

void arrive(Instance& instance, const std::string& from, std::vector<std::string> texts,
            const std::function<void()>& bring_forward) {
    for (std::string& text : texts) text = plinth::lossy_utf8(text);
    log_host("arrived by " + from + ": " + joined(texts));
    instance.push(Request{from, std::move(texts)});
    if (bring_forward) bring_forward();
}

namespace {

// Sleeps and tries the lock again until nobody else holds it, at most `context.tries` times;
// answers the number of sleeps.
int wait_for_lock(const std::string& path, const StartContext& context, plinth::Result<Taken>& taken) {
    auto held = [&] { return taken.ok() && std::holds_alternative<HeldElsewhere>(*taken); };
    int sleeps = 0;
    while (held() && sleeps < context.tries) {
        std::this_thread::sleep_for(context.interval);
        ++sleeps;
        taken = take(path);
    }
    return sleeps;
}

// Hands this copy's arguments to the copy holding the lock. True when they were taken, or when
// there is no point waiting; false when the running copy is on its way out and this one should
// wait for the lock and carry on itself.
bool hand_over_or_wait(const std::string& socket, const StartContext& context) {
    auto args = handed_over_args(context.args, context.cwd);
    auto handed = hand_over(socket, args, context.handoff_times);
    if (handed && *handed == Handed::taken) {
        log_host("handed the arguments over to the running copy through " + socket);
        return true;
    }
    std::string why = handed ? "it is quitting" : handed.error();
    log_host("the running copy did not take the arguments through " + socket + ", because " + why +
             "; waiting for it to let go of the lock");
    return false;
}

void could_not_hand_over(const std::string& socket, const std::string& why) {
    // This copy never writes a log file, so say it where a person starting it can see it.
    std::string line = "could not hand the arguments over through " + socket + why;
    log_host(line);
    std::cerr << line << std::endl;
}

}  // namespace

bool start(Instance& instance, const StartContext& context) {
    if (context.data.empty()) {
        log_host("no data folder, so no lock");
        return false;
    }
    std::string path = lock_path(context.data);
    auto taken = take(path);
    bool updating = std::find(context.args.begin(), context.args.end(), "--update") != context.args.end();
    auto held = [&] { return taken.ok() && std::holds_alternative<HeldElsewhere>(*taken); };
    if (held() && updating) {
        int sleeps = wait_for_lock(path, context, taken);
        log_host("waited " + std::to_string(sleeps) + " tenths of a second for the installer to let go of the lock");
    }

    if (!taken) {
        log_host("running without a lock, because this folder couldn't be locked: " + taken.error());
    } else if (held()) {
        log_host("another process holds the lock, " + path + ", so this one hands over and leaves");
        std::string socket = socket_path(context.data);
        if (encode(handed_over_args(context.args, context.cwd)).size() > message_limit) {
            could_not_hand_over(socket, ": they are longer than " + std::to_string(message_limit) + " bytes");
            return true;
        }
        if (hand_over_or_wait(socket, context)) return true;
        int sleeps = wait_for_lock(path, context, taken);
        if (!taken || held()) {
            could_not_hand_over(socket, taken ? ", and the running copy kept the lock"
                                              : ", and the lock could not be taken after it: " + taken.error());
            return true;
        }
        log_host("took the lock, " + path + ", after waiting " + std::to_string(sleeps) +
                 " tenths of a second for the running copy to quit");
        instance.keep(std::move(std::get<LockFile>(*taken)));
    } else {
        log_host("took the lock, " + path);
        instance.keep(std::move(std::get<LockFile>(*taken)));
    }

    // The socket is bound before the launch arrival is queued, and answered only after it (once the
    // caller serves it), so the log names how arrivals reach this copy first while what later copies
    // hand over still queues behind the launch arrival; a copy that knocks in between waits in the
    // socket's backlog.
    // Without the lock nothing listens, since two copies could then both claim the socket; the log
    // says so where it would name the socket.
    std::unique_ptr<HandoffServer> server;
    if (!instance.holds_lock()) {
        log_host("handoff: none, because this copy runs without a lock");
    } else if (context.on_handoff) {
        std::string socket = socket_path(context.data);
        auto listening = HandoffServer::listen(socket, context.on_handoff);
        if (listening) {
            server = std::move(*listening);
            log_host("handoff: the Unix socket " + socket);
        } else {
            log_host("handoff: none, because " + socket + " couldn't be opened: " + listening.error());
        }
    }

    // A desktop entry hands files over as file: links; they arrive as paths, as later ones do.
    std::vector<std::string> launch;
    for (const std::string& arg : context.args)
        if (!is_own_flag(arg)) launch.push_back(arg);
    if (!launch.empty()) arrive(instance, "launch", opened(launch));

    if (server) instance.listen(std::move(server));
    return false;
}

}  // namespace host::instance
