// Variables the host sets for itself and the web engine it runs, read by their libraries at start-up,
// and the environment as it came for every program the host starts (the engine, the person's browser,
// the tools it runs): those never see the host's own settings.
#pragma once

#include <string>
#include <vector>

namespace host::process {

// Sets `name` to `value` unless the environment has it already (a person's own choice stands) and
// keeps it from started programs. Only before the host starts its first thread: the environment is
// not safe to change while another thread may read it.
void set_for_self(const char* name, const char* value);

// "NAME=value" entries and the null-ended list of pointers to them that exec and spawn take.
class Environment {
public:
    explicit Environment(std::vector<std::string> entries);
    Environment(Environment&&) = default;
    Environment(const Environment&) = delete;
    char** data() { return pointers_.data(); }
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// The environment without what set_for_self added.
Environment environment_for_others();

}  // namespace host::process
