/*
 * Checks the States store. Values round-trip by type, has answers without stopping the program,
 * and names come back demangled in registration order. A missing lookup or a second add of one
 * type aborts with a message naming the type.
 */
#include "states.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace host;

namespace run_test {

struct Engine {
    int value = 1;
};
struct Revealed {
    std::atomic<bool> shown{false};
};
struct Never {};

TEST(States, KeepsOneValuePerTypeInRegistrationOrder) {
    run::States states;
    states.add<Engine>();
    states.add<Revealed>();
    states.get<Engine>().value = 7;
    EXPECT_EQ(states.get<Engine>().value, 7);
    EXPECT_FALSE(states.get<Revealed>().shown);
    EXPECT_TRUE(states.has<Engine>());
    EXPECT_FALSE(states.has<Never>());
    EXPECT_EQ(states.names(), (std::vector<std::string>{"run_test::Engine", "run_test::Revealed"}));
}

TEST(StatesDeathTest, LookingUpAnUnregisteredTypeIsFatalAndNamesIt) {
    run::States states;
    states.add<Engine>();
    // EXPECT_DEATH runs each statement in a child process, so the next check still starts from a
    // store holding only Engine.
    EXPECT_DEATH(states.get<Never>(), "fatal: the state run_test::Never was never registered");
    EXPECT_DEATH(states.add<Engine>(), "fatal: the state run_test::Engine was registered twice");
}

}  // namespace run_test
