// Every command the page can call, one row each: its name, where it runs, its handler, and the names
// of the handler's arguments in order (their types are the handler's parameter types). A handler only
// picks the shared state it needs and calls its module; the page's mirror of this table lives in
// page/src/host/commands.ts.
#include "commands.hpp"

#include <paths/paths.hpp>

namespace run {

namespace {

plinth::Result<paths::Paths> paths_status(Context& context) {
    return paths::status(context.states.get<paths::Paths>());
}

}  // namespace

const Table& commands() {
    static const Table table{
        command("paths_status", Runs::main, paths_status),
    };
    return table;
}

}  // namespace run
