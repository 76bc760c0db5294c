/*
 * Tests the process commands against a helper program named by TEST_CHILD, whose first argument
 * picks what it does, such as exiting with a code, killing itself, writing to both streams or
 * echoing arguments and variables. exit_text is checked on built wait statuses. The environment
 * split and the opener found through PATH are checked too.
 */
#include "commands.hpp"
#include "exit_text.hpp"
#include "own_environment.hpp"

#include <gtest/gtest.h>
#include <testing/testing.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;

namespace {

const std::string child = TEST_CHILD;

fs::path fresh_folder() { return testing_support::fresh_folder("process"); }

// Polls every 10 ms up to 1000 times, about ten seconds, for a file a started child writes.
bool eventually_exists(const fs::path& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

TEST(ExitText, NamesHowAProcessEnded) {
    struct Case {
        int status;
        const char* text;
    };
    for (const Case& c : {
             // W_EXITCODE(code, signal) and W_STOPCODE build the statuses directly, and WCOREFLAG
             // adds the core-dump bit.
             Case{W_EXITCODE(0, 0), "exit status: 0"},
             Case{W_EXITCODE(1, 0), "exit status: 1"},
             Case{W_EXITCODE(0, 9), "signal: 9 (SIGKILL)"},
             Case{W_EXITCODE(0, 11) | WCOREFLAG, "signal: 11 (SIGSEGV) (core dumped)"},
             Case{W_STOPCODE(19), "stopped (not terminated) by signal: 19 (SIGSTOP)"},
         }) {
        EXPECT_EQ(process::exit_text(c.status), c.text);
    }
}

TEST(ProcessRun, AnswersTheExitCodeOrMinusOneForASignal) {
    struct Case {
        std::vector<std::string> args;
        std::int32_t code;
    };
    // kill-self ends by a signal, so code_of gives -1.
    for (const Case& c : {Case{{"exit", "0"}, 0}, Case{{"exit", "3"}, 3}, Case{{"kill-self"}, -1},
                          Case{{"stdin-is-empty"}, 0}}) {
        SCOPED_TRACE(c.args[0]);
        auto code = process::process_run(child, c.args);
        ASSERT_TRUE(code.ok()) << code.error();
        EXPECT_EQ(*code, c.code);
    }
}

TEST(ProcessRun, AMissingProgramIsAnErrorNamingIt) {
    auto ran = process::process_run("/tmp/tolvane-no-such-program", {});
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), "could not run /tmp/tolvane-no-such-program: No such file or directory (os error 2)");
    // A bare name is searched on PATH, and a miss gives the same error wording as an absolute
    // path.
    auto output = process::process_output("tolvane-no-such-program-on-the-path", {});
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error(),
              "could not run tolvane-no-such-program-on-the-path: No such file or directory (os error 2)");
    auto started = process::process_start("/tmp/tolvane-no-such-program", {});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "could not start /tmp/tolvane-no-such-program: No such file or directory (os error 2)");
}

TEST(ProcessOutput, CollectsBothStreamsAsTextWithReplacements) {
    auto output = process::process_output(child, {"streams"});
    ASSERT_TRUE(output.ok()) << output.error();
    // Dumping through to_json gives code, out and err in that order, and the invalid bytes the
    // child writes come back as U+FFFD.
    EXPECT_EQ(nlohmann::ordered_json(*output).dump(),
              "{\"code\":5,\"out\":\"to out \xEF\xBF\xBD\xEF\xBF\xBD end\",\"err\":\"to err \xEF\xBF\xBD end\"}");
}

TEST(ProcessOutput, ArgumentsReachTheProgramUnchangedAndOutputIsNotLimited) {
    // Spaces, quotes, "$HOME", "*" and an empty argument come back line by line untouched, so no
    // shell reads them.
    std::vector<std::string> args = {"args", "two words", "it's \"quoted\"", "$HOME", "*", ""};
    auto output = process::process_output(child, args);
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->out, "two words\nit's \"quoted\"\n$HOME\n*\n\n");

    auto flood = process::process_output(child, {"flood"});
    ASSERT_TRUE(flood.ok());
    // 2u << 20 is 2 MiB expected on each stream.
    EXPECT_EQ(flood->out.size(), 2u << 20);
    EXPECT_EQ(flood->err.size(), 2u << 20);
}

TEST(ProcessEnvironment, WhatTheHostSetsForItselfStaysWithItAndAPersonsOwnSettingStands) {
    ::setenv("TOLVANE_TEST_PERSONS", "theirs", 1);
    // The variable was set beforehand, so set_for_self must leave it alone and not record it.
    process::set_for_self("TOLVANE_TEST_PERSONS", "the host's");
    process::set_for_self("TOLVANE_TEST_HOSTS", "1");
    EXPECT_STREQ(std::getenv("TOLVANE_TEST_PERSONS"), "theirs");
    EXPECT_STREQ(std::getenv("TOLVANE_TEST_HOSTS"), "1");

    auto output = process::process_output(child, {"env", "TOLVANE_TEST_PERSONS", "TOLVANE_TEST_HOSTS", "PATH"});
    ASSERT_TRUE(output.ok()) << output.error();
    // The child prints "unset" for the host's own variable, while the person's value and PATH pass
    // through.
    EXPECT_EQ(output->out, std::string("theirs\nunset\n") + std::getenv("PATH") + "\n");
}

TEST(ProcessStart, AnswersBeforeTheProgramEnds) {
    fs::path folder = fresh_folder();
    fs::path go = folder / "go", mark = folder / "mark";
    ASSERT_TRUE(process::process_start(child, {"wait-then-mark", go.string(), mark.string()}).ok());
    // process_start has returned while the child still waits for the go file.
    EXPECT_FALSE(fs::exists(mark));  // it is still waiting for the go file
    std::ofstream(go) << "go";
    EXPECT_TRUE(eventually_exists(mark));
    fs::remove_all(folder);
}

TEST(ProcessOpen, HandsTheTargetToTheDesktopsOpener) {
    fs::path folder = fresh_folder();
    fs::path seen = folder / "seen";
    {
        std::ofstream opener(folder / process::opener);
        // The script writes to a temporary file and then moves it, so the test never reads a
        // half-written file.
        opener << "#!/bin/sh\nprintf '%s' \"$1\" > " << seen << ".tmp && /bin/mv " << seen << ".tmp " << seen << "\n";
    }
    fs::permissions(folder / process::opener, fs::perms::owner_all);
    ::setenv("PATH", folder.c_str(), 1);

    ASSERT_TRUE(process::process_open("magnet:?xt=urn:btih:abc&dn=a b").ok());
    ASSERT_TRUE(eventually_exists(seen));
    std::ifstream in(seen);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "magnet:?xt=urn:btih:abc&dn=a b");

    fs::remove(folder / process::opener);
    // With the script removed, the PATH lookup fails, and the error names the target.
    auto failed = process::process_open("/tmp/x.torrent");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "could not open /tmp/x.torrent: No such file or directory (os error 2)");
    fs::remove_all(folder);
}

TEST(ProcessId, IsThisProcess) { EXPECT_EQ(process::process_id(), static_cast<std::uint32_t>(::getpid())); }

}  // namespace
