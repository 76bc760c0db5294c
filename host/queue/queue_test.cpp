/*
 * Checks that a full queue keeps its newest items in order, counts each dropped item, and starts
 * that count again at every take. It also checks that a taken batch turns into JSON with "items"
 * before "dropped".
 */
#include "queue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace host;

namespace {

using Lines = queue::Queue<std::string, 1000>;

TEST(Queue, OverflowKeepsTheNewestAndCountsTheDropsUntilTheNextTake) {
    struct Case {
        int pushes;
        std::size_t kept;
        std::uint64_t dropped;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{999, 999, 0}, Case{1000, 1000, 0}, Case{1001, 1000, 1},
                          Case{1005, 1000, 5}, Case{2500, 1000, 1500}}) {
        SCOPED_TRACE(c.pushes);
        Lines lines;
        for (int i = 0; i < c.pushes; ++i) lines.push("line " + std::to_string(i));

        auto first = lines.take();
        ASSERT_EQ(first.items.size(), c.kept);
        EXPECT_EQ(first.dropped, c.dropped);
        // Oldest first, and the ones kept are the last ones pushed.
        for (std::size_t i = 0; i < first.items.size(); ++i)
            EXPECT_EQ(first.items[i], "line " + std::to_string(c.pushes - c.kept + i));

        auto second = lines.take();
        EXPECT_TRUE(second.items.empty());
        EXPECT_EQ(second.dropped, 0u);
    }
}

TEST(Queue, DropsAreCountedPerTakeNotForever) {
    queue::Queue<int, 2> small;
    // Items 3 and 4 are left.
    for (int i = 0; i < 5; ++i) small.push(i);  // 3 dropped
    EXPECT_EQ(small.take().dropped, 3u);
    small.push(7);
    small.push(8);
    // The 9 pushes out the 7.
    small.push(9);  // 1 dropped since the last take
    auto drained = small.take();
    EXPECT_EQ(drained.dropped, 1u);
    EXPECT_EQ(drained.items, (std::deque<int>{8, 9}));
}

TEST(Queue, DrainedAsJsonKeepsItsKeyOrder) {
    Lines lines;
    // ordered_json keeps insertion order; plain JSON would sort the keys.
    EXPECT_EQ(nlohmann::ordered_json(lines.take()).dump(), R"({"items":[],"dropped":0})");
    lines.push("a");
    // An empty line is still an item.
    lines.push("");
    EXPECT_EQ(nlohmann::ordered_json(lines.take()).dump(), R"({"items":["a",""],"dropped":0})");
}

}  // namespace
