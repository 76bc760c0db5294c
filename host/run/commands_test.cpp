#include "commands.hpp"

#include <paths/paths.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

TEST(Commands, PathsStatusAnswersTheStoredRecordInFieldOrder) {
    run::States states;
    states.add<paths::Paths>(paths::Paths{"portable", "/media/stick", "/media/stick/tolvane", "/opt/tolvane",
                                          "/home/ana", "/media/stick/portable",
                                          "/media/stick/portable/tolvane.toml", "/media/stick/portable/state"});
    run::Runtime runtime;
    run::Dispatcher dispatcher(run::commands(), run::Context{states}, runtime);

    std::optional<run::Answer> answer;
    ASSERT_TRUE(dispatcher.dispatch("paths_status", nullptr, [&](run::Answer given) { answer = std::move(given); }));
    ASSERT_TRUE(answer && answer->ok());
    auto json = std::get<run::Json>(answer->value());
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"mode", "location", "executable", "installer", "home", "data",
                                              "settings", "state"}));
    EXPECT_EQ(json["data"], "/media/stick/portable");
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
    std::regex row(R"(\n  (\w+): \{ args: (None|\{([^}]*)\}); result:)");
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
    EXPECT_EQ(page, host);
}

}  // namespace
