// The command surface: one table of commands, each a name, its arguments, where it runs and its
// handler. A handler is a plain function taking the Context and its arguments, answering a
// plinth::Result; the argument types are read off the handler itself, so the table cannot disagree
// with the code it calls.
#pragma once

#include "answer.hpp"
#include "arguments.hpp"
#include "blocking.hpp"
#include "states.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace host::shell {
class App;
}

namespace host::run {

// Where a command runs: `main` to completion on the main thread, in arrival order (it must be quick);
// `pool` on the pool for blocking work; `task` on the runtime's workers, for work that waits on the
// system with its own time limit.
enum class Runs { main, pool, task };

// What every handler is handed besides the page's arguments: the shared states, and the running
// application for the few commands that act on it (quit, panels, the window). `app` is null until the
// shell runs, and in tests.
struct Context {
    States& states;
    shell::App* app = nullptr;
};

// A call whose arguments have been read, ready to run.
using Job = std::function<Answer(Context&)>;

struct Command {
    std::string_view name;
    std::source_location where;  // the command's row, where a panic without a place of its own is placed
    Runs runs;
    std::vector<std::string_view> arguments;
    // Reads the call's arguments in the table's order; the first that is missing or of the wrong type
    // rejects the call before anything runs.
    std::function<plinth::Result<Job>(const Json& args)> prepare;
};

using Table = std::vector<Command>;

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class U>
struct is_optional<std::optional<U>> : std::true_type {};

template <class T>
Answer to_answer(plinth::Result<T>&& result) {
    if (!result.ok()) return std::move(result).take_error();
    if constexpr (std::is_same_v<T, Bytes>) {
        return Value{std::move(result).value()};
    } else if constexpr (is_optional<T>::value) {
        auto& value = result.value();
        return Value{value ? Json(*value) : Json(nullptr)};
    } else {
        return Value{Json(std::move(result).value())};
    }
}

inline Answer to_answer(plinth::Result<void>&& result) {
    if (!result.ok()) return std::move(result).take_error();
    return Value{Json(nullptr)};
}

}  // namespace detail

// A command's name as a row of the table writes it, with the row's place in the source.
struct RowName {
    RowName(const char* text, std::source_location where = std::source_location::current())
        : text(text), where(where) {}
    std::string_view text;
    std::source_location where;
};

// One row of the table: command("net_local", Runs::pool, net_local, "toward") where
// `plinth::Result<std::string> net_local(Context&, IpAddress toward)`.
template <class R, class... Parameters, class... Names>
Command command(RowName row, Runs runs, R (*handler)(Context&, Parameters...), Names... names) {
    std::string_view name = row.text;
    static_assert(sizeof...(Parameters) == sizeof...(Names), "name every argument of the handler, in order");
    using Values = std::tuple<std::optional<std::decay_t<Parameters>>...>;
    std::array<std::string_view, sizeof...(Names)> argument_names{std::string_view(names)...};

    auto prepare = [name, handler, argument_names](const Json& args) -> plinth::Result<Job> {
        Values values;
        std::string error;
        bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (read_argument(name, argument_names[I], args, std::get<I>(values), error) && ...);
        }(std::index_sequence_for<Parameters...>{});
        if (!ok) return plinth::fail(error);
        return Job([handler, values = std::move(values)](Context& context) mutable -> Answer {
            return detail::to_answer(std::apply(
                [&](auto&... value) { return handler(context, std::move(*value)...); }, values));
        });
    };
    return Command{name, row.where, runs, {argument_names.begin(), argument_names.end()}, std::move(prepare)};
}

// Hands calls to the table. Holds no state of its own beyond what it was given.
class Dispatcher {
public:
    Dispatcher(const Table& table, Context context, Runtime& runtime)
        : table_(table), context_(context), runtime_(runtime) {}

    // False when no command has this name (the caller answers "not found" and nothing runs).
    // Otherwise `respond` is called exactly once: before this returns for main commands and for
    // rejected arguments, later and on a worker thread for pool and task commands.
    bool dispatch(std::string_view name, const Json& args, Respond respond);

    // Hands later calls the running application.
    void attach(shell::App& app) { context_.app = &app; }

private:
    const Table& table_;
    Context context_;
    Runtime& runtime_;
};

}  // namespace host::run
