// The login item: whether this process was started by the user's session as it logged in. The
// autostart entry starts the program with `--login`; such a start stays hidden behind its tray icon
// and keeps no taskbar entry. The page reads the answer through `login_launch`.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace host::login {

// The argument a login entry passes, here and in the entries the page writes.
inline constexpr const char* login_argument = "--login";

// The shared state `Login`: set once at setup on the main thread, read by commands on any thread.
class Login {
public:
    void set(bool started_at_login) { flag_.store(started_at_login, std::memory_order_seq_cst); }
    bool get() const { return flag_.load(std::memory_order_seq_cst); }

private:
    std::atomic<bool> flag_{false};
};

// The answer of `login_launch`: keys `login`, then `argument`.
struct Launch {
    bool login = false;
    std::string argument;
};

template <class Json>
void to_json(Json& json, const Launch& launch) {
    json = Json::object();
    json["login"] = launch.login;
    json["argument"] = launch.argument;
}

struct StartContext {
    std::vector<std::string> args;  // the command line without the program's own path
    std::function<void(const std::string&)> log;
    // Asks the shell to take the taskbar entry away; runs once the window exists.
    std::function<void()> hide_taskbar_entry;
};

// Decides at setup whether this is a login start and remembers it in `state`. A start without
// `--login` is an ordinary one and says nothing.
void start(Login& state, const StartContext& context);

inline Launch login_launch(const Login& state) { return Launch{state.get(), login_argument}; }

}  // namespace host::login
