/*
 * Tests the engine supervisor with a test program linked in where the engine would be. Each test
 * picks that program's behaviour through ENGINE_TEST_MODE. The tests cover failed starts, refused
 * sends, line order, an engine that ends by itself or ignores quit, the stderr ring, line
 * decoding, output overflow and, when built, the real engine. All tests share one log file and
 * count the supervisor's lines in it. Because the supervisor works on its own threads, checks poll
 * with `eventually` instead of assuming timing.
 */
#include "engine.hpp"

#include <log/log.hpp>

#include <gtest/gtest.h>
#include <testing/testing.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;

namespace {

// The process's log, written to a file so the tests can see the supervisor's lines.
const std::string& log_file() {
    // A static local is initialised once, so log::start runs once per process. An empty path means
    // it failed, which the tests assert against.
    static std::string path = [] {
        auto started = log::start(testing_support::fresh_folder("engine-log").string());
        return started.ok() ? *started : std::string();
    }();
    return path;
}

std::string log_text() { return testing_support::read_file(log_file()); }

int count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one past each match, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A resource folder holding the stand-in engine where the real one would be.
struct Resources {
    fs::path folder;
    explicit Resources(const char* mode) {
        folder = testing_support::fresh_folder("resources");
        fs::create_directories(folder / "tolvane-engine");
        // A symlink, not a copy. fs::is_regular_file follows links, so the supervisor's "not
        // built" check passes.
        fs::create_symlink(TEST_ENGINE, folder / "tolvane-engine" / "tolvane-engine");
        ::setenv("ENGINE_TEST_MODE", mode, 1);
        EXPECT_FALSE(log_file().empty());
    }
    ~Resources() { fs::remove_all(folder); }
    // "/data" and "/state" are only text placed in the init line; nothing is created there.
    engine::Setup setup() const { return engine::Setup{folder.string(), "/data", "/state"}; }
};

template <class Check>
bool eventually(Check check) {
    // Up to 1000 tries 10 ms apart, about ten seconds, then one last check whose answer is
    // returned.
    for (int i = 0; i < 1000; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return check();
}

// Collects output lines until `n` have arrived.
std::vector<std::string> take_lines(engine::Engine& e, std::size_t n) {
    std::vector<std::string> lines;
    // Each take drains everything held so far, so lines pile up across calls. The result can hold
    // more than n, or fewer if time runs out.
    eventually([&] {
        for (auto& line : e.take().items) lines.push_back(line);
        return lines.size() >= n;
    });
    return lines;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(EngineSetup, InitLineAndPath) {
    // Keys appear in insertion order because init_line builds an ordered_json. The name and
    // version come from the build's config.
    EXPECT_EQ(engine::init_line("/home/a/.local/share/x", "/home/a/.local/state/x"),
              R"({"command":"init","name":"tolvane","paths":{"data":"/home/a/.local/share/x","state":"/home/a/.local/state/x"},"version":"0.1.0"})");
    // The invalid byte in the folder name is replaced rather than making dump throw, through the
    // replace error handler.
    EXPECT_EQ(engine::init_line("bad \xff", ""),
              "{\"command\":\"init\",\"name\":\"tolvane\",\"paths\":{\"data\":\"bad \xEF\xBF\xBD\",\"state\":\"\"},\"version\":\"0.1.0\"}");
    EXPECT_EQ(engine::executable_path("/opt/tolvane"), "/opt/tolvane/tolvane-engine/tolvane-engine");
}

// One case per trouble branch in start. Without resources the path stays empty because it is set
// only after that check. A missing file and a file that can't run both keep the computed path.
TEST(EngineStart, ProblemsAreKeptAsTroubleAndSendsFail) {
    fs::path empty = testing_support::fresh_folder("resources");
    ASSERT_FALSE(log_file().empty());
    struct Case {
        engine::Setup setup;
        std::string path;
        std::string trouble;
    };
    fs::create_directories(empty / "unrunnable" / "tolvane-engine");
    // A regular file without execute permission passes the existence check, so only the spawn
    // fails.
    std::ofstream(empty / "unrunnable" / "tolvane-engine" / "tolvane-engine") << "not a program";
    for (const Case& c : {
             Case{engine::Setup{plinth::fail("the shell has none"), "", ""}, "",
                  "no resource directory: the shell has none"},
             Case{engine::Setup{empty.string(), "", ""}, engine::executable_path(empty.string()),
                  "the engine is not built; run bash scripts/build.sh in the desktop workspace"},
             Case{engine::Setup{(empty / "unrunnable").string(), "", ""},
                  engine::executable_path((empty / "unrunnable").string()),
                  "could not start the engine: Permission denied (os error 13)"},
         }) {
        SCOPED_TRACE(c.trouble);
        engine::Engine e;
        e.start(c.setup);
        auto status = e.status();
        EXPECT_FALSE(status.running);
        EXPECT_EQ(status.pid, 0u);
        EXPECT_EQ(status.path, c.path);
        EXPECT_EQ(status.trouble, c.trouble);
        EXPECT_EQ(e.send("{}").error(), "the engine is not running");
        // Each trouble text is distinct, so exactly one log line per case shows it was logged
        // once.
        EXPECT_EQ(count(log_text(), "host  engine: not started, " + c.trouble + "\n"), 1);
        // With no child and no sender, stop returns at once.
        e.stop();  // nothing to stop
    }
    fs::remove_all(empty);
}

TEST(EngineSend, ALineBreakIsRefusedEvenWithoutAnEngine) {
    engine::Engine e;
    // The line-break check comes before the running check, so this error wins even though no
    // engine exists.
    for (const char* line : {"a\nb", "\r", "trailing\n", "\r\n"})
        EXPECT_EQ(e.send(line).error(), "a line for the engine can't contain a line break");
}

TEST(EngineRun, InitFirstThenLinesInOrderAndQuitEndsIt) {
    Resources resources("echo");
    engine::Engine e;
    e.start(resources.setup());
    auto status = e.status();
    ASSERT_TRUE(status.running) << status.trouble;
    ASSERT_GT(status.pid, 0u);
    EXPECT_EQ(status.trouble, "");
    EXPECT_EQ(count(log_text(), "host  engine: started, pid " + std::to_string(status.pid) + "\n"), 1);

    ASSERT_TRUE(e.send(R"({"command":"stats"})").ok());
    // "" passes the check and is sent as a bare line feed.
    ASSERT_TRUE(e.send("").ok());  // an empty line reaches the engine too
    auto lines = take_lines(e, 3);
    ASSERT_EQ(lines.size(), 3u);
    // The init line is always first because start queues it before the channel is published for
    // send.
    EXPECT_EQ(lines[0], "got: " + engine::init_line("/data", "/state"));
    EXPECT_EQ(lines[1], R"(got: {"command":"stats"})");
    EXPECT_EQ(lines[2], "got: ");
    auto again = e.take();
    EXPECT_TRUE(again.items.empty());
    EXPECT_EQ(again.dropped, 0u);

    e.stop();
    status = e.status();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.exit, "exit status: 0");
    EXPECT_EQ(status.pid, static_cast<std::uint32_t>(status.pid));
    // stop reaped the child, so kill(pid, 0) now fails.
    EXPECT_FALSE(alive(static_cast<pid_t>(status.pid)));
    EXPECT_EQ(e.send("{}").error(), "the engine is not running");

    // The child was already taken out, so this stop logs nothing and the stopped line still counts
    // once.
    e.stop();  // the second stop at exit finds nothing to stop
    EXPECT_EQ(count(log_text(), "host  engine: stopped, exit status: 0\n"), 1);
    EXPECT_EQ(e.status().exit, "exit status: 0");
}

// Here the output reader does the reaping, logs "stopped on its own" and closes the sender. The
// later stop therefore finds no child and logs no "stopped," line.
TEST(EngineRun, AnEngineThatEndsByItselfIsNoticedAndLogged) {
    Resources resources("exit1");
    engine::Engine e;
    e.start(resources.setup());
    // Its last words arrive on their own reader, maybe a moment after the end is noticed.
    ASSERT_TRUE(eventually([&] { return !e.status().running && !e.status().stderr_lines.empty(); }));
    auto status = e.status();
    EXPECT_EQ(status.exit, "exit status: 1");
    EXPECT_EQ(status.stderr_lines, std::vector<std::string>{"giving up"});
    EXPECT_EQ(count(log_text(), "host  engine: stopped on its own, exit status: 1\n"), 1);
    EXPECT_EQ(e.send("{}").error(), "the engine is not running");
    e.stop();
    EXPECT_EQ(e.status().exit, "exit status: 1");
    EXPECT_EQ(count(log_text(), "engine: stopped, exit status: 1"), 0);
}

// Stop sends quit, polls for quit_wait (2 s) and then kills with SIGKILL, so this test takes about
// two seconds.
TEST(EngineRun, AnEngineThatIgnoresQuitIsKilled) {
    Resources resources("ignore-quit");
    engine::Engine e;
    e.start(resources.setup());
    pid_t pid = static_cast<pid_t>(e.status().pid);
    ASSERT_TRUE(alive(pid));
    e.stop();
    auto status = e.status();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.exit, "killed, signal: 9 (SIGKILL)");
    EXPECT_FALSE(alive(pid));
    EXPECT_EQ(count(log_text(), "host  engine: stopped, killed, signal: 9 (SIGKILL)\n"), 1);
}

// The engine closes stdout but keeps running. The output reader then blocks in wait_until_ended
// with the child still in the state, which leaves it reachable for stop.
TEST(EngineRun, AnEngineThatClosesItsOutputButRunsOnIsStillKilledAtQuit) {
    Resources resources("close-output");
    engine::Engine e;
    e.start(resources.setup());
    pid_t pid = static_cast<pid_t>(e.status().pid);
    ASSERT_TRUE(eventually([&] { return !e.status().stderr_lines.empty(); }));
    // Time for the output reader to see the end of the output.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Still running, because the output reader has not seen the process end and so has not cleared
    // the flag.
    EXPECT_TRUE(e.status().running);
    e.stop();
    auto status = e.status();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.exit, "killed, signal: 9 (SIGKILL)");
    // Reaped, not merely signalled: not even a zombie is left.
    bool gone = !alive(pid);
    EXPECT_TRUE(gone);
    // Keeps a stray process from outliving the test run.
    if (!gone) ::kill(pid, SIGKILL);
}

TEST(EngineRun, TheErrorRingKeepsTheLast100Lines) {
    Resources resources("stderr150");
    engine::Engine e;
    e.start(resources.setup());
    ASSERT_TRUE(eventually([&] {
        auto lines = e.status().stderr_lines;
        return !lines.empty() && lines.back() == "complaint 150";
    }));
    auto lines = e.status().stderr_lines;
    ASSERT_EQ(lines.size(), 100u);
    // 150 lines into a ring of 100 drop the oldest 50, so "complaint 51" is first.
    EXPECT_EQ(lines.front(), "complaint 51");
    // Goes through the to_json template, whose key order is checked below.
    auto json = nlohmann::ordered_json(e.status());
    std::vector<std::string> keys;
    for (auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "running", "pid", "exit", "trouble", "stderr"}));
    EXPECT_EQ(json["stderr"].size(), 100u);
    // The error lines are not written to the log.
    EXPECT_EQ(count(log_text(), "complaint"), 0);
    e.stop();
}

TEST(EngineRun, LineEndsAreCutAndBadBytesReplaced) {
    Resources resources("line-ends");
    engine::Engine e;
    e.start(resources.setup());
    // Waiting for the end guarantees the output was read to its close, including a final line
    // without a line feed.
    ASSERT_TRUE(eventually([&] { return !e.status().running; }));
    // A last line without a line end is not lost either.
    EXPECT_EQ(e.take().items, (std::deque<std::string>{"windows", "", "several", "bad \xEF\xBF\xBD byte", "no end"}));
}

TEST(EngineRun, AFloodWithNoTakeKeepsTheLast1000AndNeverBlocksTheEngine) {
    Resources resources("flood");
    engine::Engine e;
    e.start(resources.setup());
    // The engine gets to write all 5000 lines and leave although nobody takes them.
    ASSERT_TRUE(eventually([&] { return !e.status().running; }));
    EXPECT_EQ(e.status().exit, "exit status: 0");
    auto drained = e.take();
    ASSERT_EQ(drained.items.size(), 1000u);
    EXPECT_EQ(drained.dropped, 4000u);
    EXPECT_EQ(drained.items.front(), "line 4000");
    EXPECT_EQ(drained.items.back(), "line 4999");
}

// The real engine, where the build puts it beside the host. It is built with the rest of the
// program; until it is, this says so instead of passing.
TEST(RealEngine, AnswersInitWithReadyAndEndsAtQuit) {
    // The build folder serves as the resource folder, since the engine sits there in the same
    // layout.
    std::string resources = TOLVANE_BUILD_DIR;
    if (!fs::is_regular_file(engine::executable_path(resources)))
        GTEST_SKIP() << "no engine at " << engine::executable_path(resources);
    ASSERT_FALSE(log_file().empty());
    fs::path data = testing_support::fresh_folder("real-engine");
    fs::create_directories(data / "state");

    engine::Engine e;
    e.start(engine::Setup{resources, data.string(), (data / "state").string()});
    ASSERT_TRUE(e.status().running) << e.status().trouble;
    auto lines = take_lines(e, 1);
    ASSERT_FALSE(lines.empty());
    // The first line must parse as JSON: a ready event that repeats the paths sent in init.
    auto ready = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(ready["event"], "ready");
    EXPECT_EQ(ready["paths"]["data"], data.string());
    EXPECT_EQ(ready["paths"]["state"], (data / "state").string());

    pid_t pid = static_cast<pid_t>(e.status().pid);
    e.stop();
    // An exit status of 0 shows the real engine left on quit within the wait rather than being
    // killed.
    EXPECT_EQ(e.status().exit, "exit status: 0");
    EXPECT_FALSE(alive(pid));
    fs::remove_all(data);
}

}  // namespace
