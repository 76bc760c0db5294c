/*
 * Tests the Dispatcher and command() against a private table of small handlers: echo handlers show
 * how each argument type is converted and where its bounds lie, and others answer bytes, null,
 * errors, exceptions and panics. The fixture dispatches and waits on a promise, so main, pool and
 * task commands are all checked the same way. Further tests cover refused and unknown calls, the
 * log line a panic leaves, which thread answers, and that the Pool runs blocked work side by side.
 */
#include "dispatch.hpp"

#include <log/log.hpp>
#include <log/panic.hpp>

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <chrono>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

using namespace host;

namespace {

using run::Answer;
using run::Context;
using run::Json;
using run::Runs;

// Echo handlers: each answers what it was handed, so a test sees the conversion's result.
plinth::Result<Json> echo_text(Context&, std::string text) { return Json(text); }
plinth::Result<Json> echo_boolean(Context&, bool value) { return Json(value); }
plinth::Result<Json> echo_u8(Context&, std::uint8_t value) { return Json(value); }
plinth::Result<Json> echo_u16(Context&, std::uint16_t value) { return Json(value); }
plinth::Result<Json> echo_u64(Context&, std::uint64_t value) { return Json(value); }
plinth::Result<Json> echo_texts(Context&, std::vector<std::string> texts) { return Json(texts); }
plinth::Result<Json> echo_bytes(Context&, std::vector<std::uint8_t> bytes) { return Json(bytes); }
plinth::Result<Json> echo_address(Context&, run::IpAddress address) {
    return Json{{"v6", address.v6}, {"text", address.text}};
}
// Returns an optional rather than Json, so to_answer turns an empty result into a JSON null.
plinth::Result<std::optional<std::string>> echo_optional(Context&, std::optional<std::string> text) { return text; }
plinth::Result<Json> two(Context&, std::string first, std::uint16_t second) {
    return Json::array({first, second});
}
// A void result is answered as JSON null.
plinth::Result<void> nothing(Context&) { return {}; }
// Answered as the Bytes alternative, not converted to a JSON array.
plinth::Result<run::Bytes> raw(Context&) { return run::Bytes{{0, 1, 255}}; }
plinth::Result<Json> refuse(Context&) { return plinth::fail("No such file or directory (os error 2)"); }
// The exception escapes the handler; the tests below expect it to come back as a "the command
// panicked" error and a log line.
plinth::Result<Json> throws(Context&) { throw std::runtime_error("boom"); }
plinth::Result<Json> panics(Context&) { log::panic("a broken promise"); }
// Hashes the calling thread's id so a test can tell whether the command ran on the dispatching
// thread.
plinth::Result<Json> thread_name(Context&) {
    return Json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// Built once and kept for the program's life, since Dispatcher keeps only a reference to its
// table. Each row's RowName records that row's source location, which the panic log test expects
// to point into this file.
const run::Table& table() {
    static const run::Table rows{
        run::command("echo_text", Runs::main, echo_text, "text"),
        run::command("echo_boolean", Runs::main, echo_boolean, "value"),
        run::command("echo_u8", Runs::main, echo_u8, "value"),
        run::command("echo_u16", Runs::main, echo_u16, "value"),
        run::command("echo_u64", Runs::main, echo_u64, "value"),
        run::command("echo_texts", Runs::main, echo_texts, "texts"),
        run::command("echo_bytes", Runs::main, echo_bytes, "bytes"),
        run::command("echo_address", Runs::main, echo_address, "address"),
        run::command("echo_optional", Runs::main, echo_optional, "text"),
        run::command("two", Runs::main, two, "first", "second"),
        run::command("nothing", Runs::main, nothing),
        run::command("raw", Runs::main, raw),
        run::command("refuse", Runs::main, refuse),
        run::command("throws", Runs::main, throws),
        run::command("pool_throws", Runs::pool, throws),
        run::command("task_throws", Runs::task, throws),
        run::command("panics", Runs::pool, panics),
        run::command("pool_thread", Runs::pool, thread_name),
        run::command("task_thread", Runs::task, thread_name),
        run::command("pool_refuse", Runs::pool, refuse),
    };
    return rows;
}

class Dispatch : public ::testing::Test {
protected:
    // Dispatches and waits for the answer, wherever it is given.
    Answer call(std::string_view name, const Json& args) {
        // The promise is needed because pool and task commands call respond later, on a worker;
        // main commands have set it before dispatch returns.
        std::promise<Answer> answer;
        bool found = dispatcher.dispatch(name, args, [&](Answer given) { answer.set_value(std::move(given)); });
        EXPECT_TRUE(found) << name;
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    std::string error_of(std::string_view name, const Json& args) {
        auto answer = call(name, args);
        // A successful answer becomes text starting with "no error:", so an unexpected success
        // shows its value in the failed comparison.
        return answer.ok() ? "no error: " + std::get<Json>(*answer).dump() : answer.error();
    }

    Json value_of(std::string_view name, const Json& args) {
        auto answer = call(name, args);
        // An error is folded into a Json string so value_of always returns something comparable.
        if (!answer.ok()) return Json("error: " + answer.error());
        return std::get<Json>(*answer);
    }

    run::States states;
    run::Runtime runtime;
    run::Dispatcher dispatcher{table(), Context{states}, runtime};
};

TEST_F(Dispatch, ConvertsEveryArgumentTypeWithinItsBounds) {
    struct Case {
        const char* command;
        const char* key;
        Json value;
        Json expected;
    };
    // The cases sit at each type's limits: 255, 65535 and the largest 64-bit value pass. An
    // IPv4-mapped IPv6 address stays v6 and keeps its text as written.
    const Case cases[] = {
        {"echo_text", "text", "", ""},
        {"echo_text", "text", "zoë", "zoë"},
        {"echo_boolean", "value", true, true},
        {"echo_boolean", "value", false, false},
        {"echo_u8", "value", 0, 0},
        {"echo_u8", "value", 255, 255},
        {"echo_u16", "value", 65535, 65535},
        {"echo_u64", "value", 18446744073709551615ull, 18446744073709551615ull},
        {"echo_texts", "texts", Json::array(), Json::array()},
        {"echo_texts", "texts", Json::array({"a", ""}), Json::array({"a", ""})},
        {"echo_bytes", "bytes", Json::array({0, 127, 255}), Json::array({0, 127, 255})},
        {"echo_address", "address", "192.0.2.1", Json{{"v6", false}, {"text", "192.0.2.1"}}},
        {"echo_address", "address", "2001:db8::1", Json{{"v6", true}, {"text", "2001:db8::1"}}},
        {"echo_address", "address", "::ffff:192.0.2.1", Json{{"v6", true}, {"text", "::ffff:192.0.2.1"}}},
        {"echo_optional", "text", "x", "x"},
        {"echo_optional", "text", nullptr, nullptr},
    };
    // Each case is sent as a one-key object.
    for (const auto& c : cases)
        EXPECT_EQ(value_of(c.command, Json{{c.key, c.value}}), c.expected) << c.command << " " << c.value.dump();
}

TEST_F(Dispatch, RejectsAMissingOrMistypedArgumentNamingCommandAndArgument) {
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    // Refused cases include a null for a non-optional text, reported as mistyped rather than
    // missing; 1.0, a floating-point value even though whole; 2^64, one past the 64-bit maximum;
    // bytes given as text; an address with a leading zero, a zone or an embedded NUL; and a key
    // that differs only in case. A null args counts as an empty object, while an array or string
    // args is refused before any argument is read.
    const Case cases[] = {
        {"echo_text", Json::object(), "echo_text: missing argument \"text\""},
        {"echo_text", nullptr, "echo_text: missing argument \"text\""},
        {"echo_text", {{"Text", "x"}}, "echo_text: missing argument \"text\""},
        {"echo_text", {{"text", 1}}, "echo_text: argument \"text\" must be text"},
        {"echo_text", {{"text", nullptr}}, "echo_text: argument \"text\" must be text"},
        {"echo_boolean", {{"value", 1}}, "echo_boolean: argument \"value\" must be a boolean"},
        {"echo_boolean", {{"value", "true"}}, "echo_boolean: argument \"value\" must be a boolean"},
        {"echo_u8", {{"value", 256}}, "echo_u8: argument \"value\" must be an unsigned 8-bit integer"},
        {"echo_u8", {{"value", -1}}, "echo_u8: argument \"value\" must be an unsigned 8-bit integer"},
        {"echo_u8", {{"value", 1.5}}, "echo_u8: argument \"value\" must be an unsigned 8-bit integer"},
        {"echo_u8", {{"value", 1.0}}, "echo_u8: argument \"value\" must be an unsigned 8-bit integer"},
        {"echo_u16", {{"value", 65536}}, "echo_u16: argument \"value\" must be an unsigned 16-bit integer"},
        {"echo_u16", {{"value", -1}}, "echo_u16: argument \"value\" must be an unsigned 16-bit integer"},
        {"echo_u64", {{"value", -1}}, "echo_u64: argument \"value\" must be an unsigned 64-bit integer"},
        {"echo_u64", {{"value", 18446744073709551616.0}},
         "echo_u64: argument \"value\" must be an unsigned 64-bit integer"},
        {"echo_u64", {{"value", "5"}}, "echo_u64: argument \"value\" must be an unsigned 64-bit integer"},
        {"echo_texts", {{"texts", "a"}}, "echo_texts: argument \"texts\" must be a list of texts"},
        {"echo_texts", {{"texts", Json::array({"a", 1})}}, "echo_texts: argument \"texts\" must be a list of texts"},
        {"echo_bytes", {{"bytes", Json::array({0, 256})}},
         "echo_bytes: argument \"bytes\" must be a list of bytes (0 to 255)"},
        {"echo_bytes", {{"bytes", Json::array({-1})}},
         "echo_bytes: argument \"bytes\" must be a list of bytes (0 to 255)"},
        {"echo_bytes", {{"bytes", "AAE="}}, "echo_bytes: argument \"bytes\" must be a list of bytes (0 to 255)"},
        {"echo_address", {{"address", "192.0.2"}}, "echo_address: argument \"address\" must be an IP address"},
        {"echo_address", {{"address", "192.0.2.01"}}, "echo_address: argument \"address\" must be an IP address"},
        {"echo_address", {{"address", "fe80::1%eth0"}}, "echo_address: argument \"address\" must be an IP address"},
        {"echo_address", {{"address", "localhost"}}, "echo_address: argument \"address\" must be an IP address"},
        {"echo_address", {{"address", std::string("1.2.3.4\0", 8)}},
         "echo_address: argument \"address\" must be an IP address"},
        {"echo_optional", {{"text", 5}}, "echo_optional: argument \"text\" must be text or null"},
        // The first bad argument in the table's order is the one named.
        {"two", {{"second", "x"}}, "two: missing argument \"first\""},
        {"two", {{"first", "x"}, {"second", 70000}}, "two: argument \"second\" must be an unsigned 16-bit integer"},
        {"nothing", Json::array(), "nothing: the arguments must be a JSON object"},
        {"echo_text", "text", "echo_text: the arguments must be a JSON object"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.command, c.args), c.error) << c.command << " " << c.args.dump();
}

TEST_F(Dispatch, IgnoresExtraKeysAndTakesNoArgumentsAsEmpty) {
    // The unused key third does not cause a refusal.
    EXPECT_EQ(value_of("two", {{"first", "a"}, {"second", 7}, {"third", true}}), Json::array({"a", 7}));
    // A null args is read as an empty object.
    EXPECT_EQ(value_of("nothing", nullptr), nullptr);
    EXPECT_EQ(value_of("nothing", Json::object()), nullptr);
    EXPECT_EQ(value_of("echo_optional", Json::object()), nullptr);  // an optional text may be left out
}

TEST_F(Dispatch, UnknownNamesAreNotFoundAndRunNothing) {
    // No respond may run for any of these names: lookup is exact, so case, a trailing space and
    // the empty name all miss, and dispatch returns false before reading arguments.
    bool responded = false;
    for (const char* name : {"missing", "ECHO_TEXT", "echo_text ", "", "plugin:window|show"})
        EXPECT_FALSE(dispatcher.dispatch(name, {{"text", "x"}}, [&](Answer) { responded = true; })) << name;
    EXPECT_FALSE(responded);
}

TEST_F(Dispatch, AnswersValuesBytesNullAndErrorsAsGiven) {
    auto bytes = call("raw", nullptr);
    ASSERT_TRUE(bytes.ok());
    // raw's answer must hold the Bytes alternative, with 0 and 255 kept as given.
    ASSERT_TRUE(std::holds_alternative<run::Bytes>(*bytes));
    EXPECT_EQ(std::get<run::Bytes>(*bytes).data, (std::vector<std::uint8_t>{0, 1, 255}));
    EXPECT_EQ(error_of("refuse", nullptr), "No such file or directory (os error 2)");
    // An error from a pool command reaches respond unchanged, the same as from a main one.
    EXPECT_EQ(error_of("pool_refuse", nullptr), "No such file or directory (os error 2)");
}

TEST_F(Dispatch, AThrowingCommandFailsAsPanickedAndTheHostGoesOn) {
    // Starts the log in a fresh folder so the panic lines below can be read back from the returned
    // file path.
    auto log_file = log::start(testing_support::fresh_folder("dispatch-log").string());
    ASSERT_TRUE(log_file.ok() && !log_file->empty());
    EXPECT_EQ(error_of("throws", nullptr), "the command panicked: boom");
    EXPECT_EQ(error_of("pool_throws", nullptr), "the command panicked: boom");
    EXPECT_EQ(error_of("task_throws", nullptr), "the command panicked: boom");
    EXPECT_EQ(error_of("panics", nullptr), "the command panicked: a broken promise");
    // A main command still answers after the panics, so a failed command does not stop the
    // dispatcher.
    EXPECT_EQ(value_of("echo_text", {{"text", "still here"}}), "still here");

    // Each panic leaves one line naming a place in the source: an exception its command's row,
    // a panic its own.
    std::string text = testing_support::read_file(*log_file);
    // Accepts any path ending in dispatch_test.cpp and any line number, so it checks the place's
    // file and the message, and counts only these panic lines.
    std::regex line(R"( host  panic at [^ ]*dispatch_test\.cpp:\d+: (boom|a broken promise)\n)");
    std::vector<std::string> messages;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) messages.push_back((*it)[1]);
    // Three exceptions (main, pool, task) and then the panic, in the order they were dispatched.
    EXPECT_EQ(messages, (std::vector<std::string>{"boom", "boom", "boom", "a broken promise"})) << text;
}

TEST_F(Dispatch, MainCommandsAnswerBeforeDispatchReturnsAndTheOthersOnWorkers) {
    bool answered = false;
    // The flag is checked without waiting: a main command's respond has run before dispatch
    // returns.
    dispatcher.dispatch("echo_text", {{"text", "x"}}, [&](Answer) { answered = true; });
    EXPECT_TRUE(answered);

    // The same hash as thread_name, taken on this thread, to compare with the worker's.
    auto here = Json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    EXPECT_NE(value_of("pool_thread", nullptr), here);
    EXPECT_NE(value_of("task_thread", nullptr), here);
}

TEST(Pool, RunsWaitingWorkSideBySide) {
    // The second item releases the first: with only one thread at a time this would never end.
    run::Pool pool(8);
    std::promise<void> release;
    std::promise<void> done;
    auto released = release.get_future().share();
    // This item blocks until released, keeping its worker busy.
    pool.submit([released, &done] {
        released.wait();
        done.set_value();
    });
    // Can only run if another worker is free while the first one waits.
    pool.submit([&release] { release.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
