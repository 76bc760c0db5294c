// Variables the host sets for itself and the web engine it runs, read by their libraries at start-up,
// and the environment as it came for every program the host starts through `spawn` (the engine, the
// person's browser, the tools it runs): those never see the host's own settings.
#pragma once

#include <string>
#include <vector>

namespace host::process {

// Sets `name` to `value` unless the environment has it already (a person's own choice stands) and
// keeps it from started programs. Only before the host starts its first thread: the environment is
// not safe to change while another thread may read it.
void set_for_self(const char* name, const char* value);

// The environment without what set_for_self added, as "NAME=value" entries.
std::vector<std::string> environment_for_others();

}  // namespace host::process
