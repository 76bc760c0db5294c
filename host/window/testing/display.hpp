// For tests that need a real display: their main starts a private Xvfb with openbox when none is
// set, and ends both when the tests are done.
#pragma once

#include <chrono>
#include <functional>

namespace host::testing_display {

// Runs the main loop until `done` answers true or the time is up; answers `done`'s last answer.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the main loop for a while, for things that should not happen.
void spin_for(std::chrono::milliseconds time);

}  // namespace host::testing_display
