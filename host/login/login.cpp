/*
 * Decides at setup whether the command line carries the login argument and, if so, logs it and
 * hides the taskbar entry.
 */
#include "login.hpp"

#include <algorithm>

namespace host::login {

void start(Login& state, const StartContext& context) {
    bool at_login = std::find(context.args.begin(), context.args.end(), login_argument) != context.args.end();
    state.set(at_login);
    if (!at_login) return;
    if (context.log) context.log("started at login");
    if (context.hide_taskbar_entry) context.hide_taskbar_entry();
}

}  // namespace host::login
