/*
 * Runs the real command table through a Dispatcher the way the page calls it: path status, disk
 * reads and writes, locks kept in the shared states, and network commands whose arguments are
 * checked or refused before any traffic. The fixture waits on a promise for each answer, because
 * pool and task commands answer on another thread. The last test parses the page's typed table and
 * requires the same command names and argument lists as commands().
 */
#include "commands.hpp"

#include <locks/locks.hpp>
#include <paths/paths.hpp>

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>

using namespace host;

namespace {

TEST(Commands, PathsStatusAnswersTheStoredRecordInFieldOrder) {
    run::States states;
    // The eight fields are given in the same order as the keys expected below, so the answer must
    // keep the record's field order.
    states.add<paths::Paths>(paths::Paths{"portable", "/media/stick", "/media/stick/tolvane", "/opt/tolvane",
                                          "/home/ana", "/media/stick/portable",
                                          "/media/stick/portable/tolvane.toml", "/media/stick/portable/state"});
    run::Runtime runtime;
    run::Dispatcher dispatcher(run::commands(), run::Context{states}, runtime);

    std::optional<run::Answer> answer;
    // The optional is read right after dispatch returns, so this relies on paths_status answering
    // before dispatch returns.
    ASSERT_TRUE(dispatcher.dispatch("paths_status", nullptr, [&](run::Answer given) { answer = std::move(given); }));
    ASSERT_TRUE(answer && answer->ok());
    auto json = std::get<run::Json>(answer->value());
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"mode", "location", "executable", "installer", "home", "data",
                                              "settings", "state"}));
    EXPECT_EQ(json["data"], "/media/stick/portable");
}

// Calls one command through the table as the page would and waits for its answer.
class FileAndNetworkRows : public ::testing::Test {
protected:
    // The dispatcher's Context holds a reference to states, so the locks added here, after the
    // members are built, are still seen by the handlers.
    FileAndNetworkRows() { states.add<locks::Locks>(); }
    void SetUp() override {
        folder = testing_support::fresh_folder("commands");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // respond may run on a worker thread, so the answer is handed over through a promise and
    // waited on for up to ten seconds.
    run::Answer call(std::string_view name, const run::Json& args) {
        std::promise<run::Answer> answer;
        EXPECT_TRUE(dispatcher.dispatch(name, args, [&](run::Answer given) { answer.set_value(std::move(given)); }));
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }
    // A failed answer is reported with its error and turned into a null Json, so the test goes on
    // to its remaining checks.
    run::Json json_of(std::string_view name, const run::Json& args) {
        run::Answer answer = call(name, args);
        EXPECT_TRUE(answer.ok()) << name << ": " << (answer.ok() ? "" : answer.error());
        return answer.ok() ? std::get<run::Json>(answer.value()) : run::Json();
    }

    run::States states;
    run::Runtime runtime;
    run::Dispatcher dispatcher{run::commands(), run::Context{states}, runtime};
    std::string folder;
};

TEST_F(FileAndNetworkRows, DiskCommandsAnswerBytesRecordsAndTheSystemsWording) {
    std::string file = folder + "/settings.toml";
    EXPECT_TRUE(json_of("disk_write", {{"path", file}, {"data", {104, 105}}}).is_null());
    run::Answer read = call("disk_read", {{"path", file}});
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(std::get<run::Bytes>(read.value()).data, (std::vector<std::uint8_t>{104, 105}));
    // The dump is cut right after the third key's colon: 44 characters cover the first two values
    // and the order of the first three keys, leaving the symlink flag and later fields unchecked.
    EXPECT_EQ(json_of("disk_stat", {{"path", file}}).dump().substr(0, 44),
              R"({"is_file":true,"is_dir":false,"is_symlink":)");
    EXPECT_EQ(json_of("disk_readdir", {{"path", folder}})[0]["name"], "settings.toml");
    EXPECT_EQ(call("disk_read", {{"path", folder + "/missing"}}).error(), "No such file or directory (os error 2)");

    // An empty object leaves path missing, and the refusal must name both the command and the
    // argument.
    run::Answer rejected = call("disk_read", run::Json::object());
    ASSERT_FALSE(rejected.ok());
    EXPECT_NE(rejected.error().find("disk_read"), std::string::npos);
    EXPECT_NE(rejected.error().find("path"), std::string::npos);
}

TEST_F(FileAndNetworkRows, LocksLiveInTheSharedState) {
    std::string lock = folder + "/tolvane.lock";
    EXPECT_EQ(json_of("lock_take", {{"path", lock}}), "held");
    EXPECT_EQ(locks::Locks().take(lock), "busy");  // held by the state's open file
    EXPECT_TRUE(json_of("lock_release", {{"path", lock}}).is_null());
    EXPECT_EQ(locks::Locks().take(lock), "held");
}

TEST_F(FileAndNetworkRows, NetworkArgumentsAreTypedBeforeAnythingRuns) {
    EXPECT_EQ(json_of("net_local", {{"toward", "127.0.0.1"}}), "127.0.0.1");
    EXPECT_FALSE(call("net_local", {{"toward", "not an address"}}).ok());
    // `save` may be left out or null: text mode. Neither call reaches the network.
    EXPECT_EQ(call("net_get", {{"url", "http://127.0.0.1:1/"}, {"limit", 10}, {"seconds", 1}}).error(),
              "configured for https only: http://127.0.0.1:1/");
    EXPECT_EQ(call("net_get", {{"url", "http://127.0.0.1:1/"}, {"limit", 10}, {"seconds", 1}, {"save", nullptr}}).error(),
              "configured for https only: http://127.0.0.1:1/");
    EXPECT_FALSE(call("net_stun", {{"servers", run::Json::array()}, {"family", 256}, {"port", 0}, {"seconds", 1}}).ok());
    // With no servers and port 0, the answer still carries an empty server list and a local value
    // above zero.
    run::Json bindings = json_of("net_stun", {{"servers", run::Json::array()}, {"family", 4}, {"port", 0}, {"seconds", 1}});
    EXPECT_EQ(bindings["servers"], run::Json::array());
    EXPECT_GT(bindings["local"].get<int>(), 0);
}

// The page's typed table must name the same commands with the same arguments, or the page would call
// what the host does not answer.
TEST(Commands, ThePageTableMirrorsThisOne) {
    std::ifstream file(PAGE_COMMANDS_FILE);
    ASSERT_TRUE(file) << PAGE_COMMANDS_FILE;
    std::stringstream text;
    text << file.rdbuf();
    std::string source = text.str();

    std::map<std::string, std::vector<std::string>> page;
    // Matches rows indented two spaces, such as `  disk_read: { args: { path: string }; result:`;
    // group 1 is the name and group 3 the text between the braces, which is empty when args is
    // None, so such a command maps to an empty list.
    std::regex row(R"(\n  (\w+): \{ args: (None|\{([^}]*)\}); result:)");
    // Takes each name before a colon, with or without the optional mark, so `save?: string` yields
    // save.
    std::regex argument(R"((\w+)\??:)");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), row); it != std::sregex_iterator(); ++it) {
        std::string arguments = (*it)[3];
        auto& names = page[(*it)[1]];
        for (auto a = std::sregex_iterator(arguments.begin(), arguments.end(), argument); a != std::sregex_iterator(); ++a)
            names.push_back((*a)[1]);
    }

    std::map<std::string, std::vector<std::string>> host;
    for (const auto& command : run::commands())
        host[std::string(command.name)] = {command.arguments.begin(), command.arguments.end()};
    // Comparing the maps checks the names, the argument names and their order on both sides.
    EXPECT_EQ(page, host);
}

}  // namespace
