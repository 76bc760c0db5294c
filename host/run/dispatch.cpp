#include "dispatch.hpp"

namespace host::run {

bool Dispatcher::dispatch(std::string_view name, const Json& args, Respond respond) {
    const Command* found = nullptr;
    for (const auto& command : table_)
        if (command.name == name) found = &command;
    if (!found) return false;

    // No arguments at all is the same as an empty object; any other non-object is a malformed call.
    if (!args.is_object() && !args.is_null()) {
        respond(plinth::fail(std::string(name) + ": the arguments must be a JSON object"));
        return true;
    }
    auto prepared = found->prepare(args);
    if (!prepared.ok()) {
        respond(std::move(prepared).take_error());
        return true;
    }
    auto work = [job = std::move(prepared).value(), context = context_]() mutable { return job(context); };
    switch (found->runs) {
    case Runs::main:
        // Moved, not copied, into the guard: the prepared arguments may be large (an engine line,
        // a file's bytes).
        respond(guarded(std::move(work), found->where));
        break;
    case Runs::pool:
        run_blocking(runtime_.blocking, std::move(work), std::move(respond), found->where);
        break;
    case Runs::task:
        runtime_.tasks.submit([work = std::function<Answer()>(std::move(work)), respond = std::move(respond),
                               where = found->where] {
            respond(guarded(work, where));
        });
        break;
    }
    return true;
}

}  // namespace host::run
