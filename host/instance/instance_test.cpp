/*
 * Exercises the single-copy machinery from end to end: link and argument conversion, the handoff
 * message format, the listener's socket, and start's choice between running and handing over. Most
 * tests share one log file that is started once, and check results by searching its text for exact
 * host lines. Inbox stands in for the running copy's on_handoff callback: it records messages and
 * answers taken or declined. raw_client plays a misbehaving second copy on the socket. The timing
 * tests overlap two Instance objects in one process, ordering the lock, the socket and serve with
 * threads and short sleeps. The last test spawns real processes that race for one data folder.
 */
#include "handoff.hpp"
#include "instance.hpp"
#include "opened.hpp"

#include <log/log.hpp>
#include <process/spawn.hpp>

#include <gtest/gtest.h>
#include <testing/testing.hpp>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// Starts the log once for the whole test binary, in its own fresh folder; an empty path means
// starting failed, which tests that read the log assert against first.
const std::string& log_file() {
    static std::string path = [] {
        auto started = log::start(testing_support::fresh_folder("instance-log").string());
        return started.ok() ? *started : std::string();
    }();
    return path;
}

std::string log_text() { return testing_support::read_file(log_file()); }

// Matches a whole host line: the text must follow the log's " host  " marker and end at a newline,
// so a longer line that merely begins with it does not count.
bool logged(const std::string& line) { return log_text().find(" host  " + line + "\n") != std::string::npos; }

// Leaves tries, interval and handoff_times at StartContext's defaults of 150 sleeps of 100 ms, so
// tests that need quicker waits set them afterwards.
instance::StartContext context(Args args, std::string data, std::string cwd = "/",
                               std::function<bool(Args)> on_handoff = nullptr) {
    instance::StartContext c;
    c.args = std::move(args);
    c.data = std::move(data);
    c.cwd = std::move(cwd);
    c.on_handoff = std::move(on_handoff);
    return c;
}

fs::path fresh_folder() { return testing_support::fresh_folder("instance"); }

// Collects what a listener receives, and takes it in or (as a quitting copy does) declines it.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Args> messages;
    // What sink answers: true reports the message as taken, false as declined, the way a quitting
    // copy answers.
    bool taking = true;
    // The callback records the message and reads taking under the same mutex, so a test that flips
    // taking under that mutex changes the answer for the very next message.
    std::function<bool(Args)> sink() {
        return [this](Args args) {
            std::lock_guard lock(mutex);
            messages.push_back(std::move(args));
            changed.notify_all();
            return taking;
        };
    }
    // Waits up to 10 s until at least n messages have arrived in all, earlier ones included; false
    // on timeout.
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() >= n; });
    }
};

// Writes raw bytes to the socket as a misbehaving client would, and answers what came back.
std::string raw_client(const std::string& path, const std::string& bytes, bool close_write = true) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // Answers "no connection" rather than an empty string, so a missing listener can be told apart
    // from one that hung up without an answer.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "no connection";
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Shutting the write side marks the end of the message; without it the listener keeps waiting
    // for more until message_time runs out.
    if (close_write) ::shutdown(fd, SHUT_WR);
    char answer[8];
    ssize_t n = ::recv(fd, answer, sizeof answer, 0);
    ::close(fd);
    // An empty result means the listener closed without answering, which is how a dropped message
    // looks from outside.
    return n > 0 ? std::string(answer, static_cast<std::size_t>(n)) : "";
}

TEST(Opened, FileLinksBecomeLocalPathsAndOtherLinksStayWhole) {
    // r is what the test expects in place of the escaped byte in /bad%FFbyte.
    const std::string r = "\xEF\xBF\xBD";
    Args links = {
        "file:///tmp/My%20Torrents/a%2Bb.torrent",
        "file://localhost/srv/x.torrent",
        "FILE://LocalHost/srv/y.torrent",
        "file:/srv/z.torrent",
        "file://elsewhere/srv/x.torrent",
        "magnet:?xt=urn:btih:0123&dn=a%20b",
        "tolvane:connection",
        "file:///bad%FFbyte",
        "file:///nul%00byte",
        "/already/a/path.torrent",
    };
    // Only file links that name no host, or localhost in any case, become paths with their
    // percent-escapes undone; a link for another host, an escaped NUL and non-file links come
    // through unchanged.
    Args texts = {
        "/tmp/My Torrents/a+b.torrent",
        "/srv/x.torrent",
        "/srv/y.torrent",
        "/srv/z.torrent",
        "file://elsewhere/srv/x.torrent",
        "magnet:?xt=urn:btih:0123&dn=a%20b",
        "tolvane:connection",
        "/bad" + r + "byte",
        "file:///nul%00byte",
        "/already/a/path.torrent",
    };
    EXPECT_EQ(instance::opened(links), texts);
}

TEST(Opened, HandedOverArgsAreAbsoluteWithoutTheProgramsOwnFlags) {
    Args args = {"x.torrent", "--update", "sub/y.tolvane", "--login", "/abs/z.torrent", "--automation", "--replace",
                 "magnet:?xt=urn:btih:0123", "--other", "../up.torrent"};
    // The program's own flags are removed while an unknown flag such as --other stays; relative
    // entries are joined to the working directory without resolving "..".
    Args handed = {"/home/u/x.torrent", "/home/u/sub/y.tolvane", "/abs/z.torrent", "magnet:?xt=urn:btih:0123",
                   "--other", "/home/u/../up.torrent"};
    EXPECT_EQ(instance::handed_over_args(args, "/home/u"), handed);
}

TEST(Handoff, MessagesRoundTripAndMalformedOnesAreRefused) {
    // Covers an empty list, a single empty argument and a byte that is not valid UTF-8, each of
    // which must survive encode and decode unchanged.
    for (const Args& args : {Args{}, Args{""}, Args{"/a b", "magnet:?x", "\xff"}}) {
        auto decoded = instance::decode(instance::encode(args));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(*decoded, args);
    }
    EXPECT_EQ(instance::decode(std::string("cut", 3)).error(), "its last argument is cut off");
    // message_limit + 1 NUL bytes would decode to empty arguments, yet their length alone gets
    // them refused.
    EXPECT_EQ(instance::decode(std::string(instance::message_limit + 1, '\0')).error(),
              "it is longer than 4194304 bytes");
}

TEST(Handoff, OnlyTheOwnerCanReachTheSocketAndArgumentsArrive) {
    ASSERT_FALSE(log_file().empty());
    fs::path data = fresh_folder();
    std::string path = instance::socket_path(data.string());
    // A plain file at the path stands for a socket left by an earlier run; listen must replace it
    // rather than fail.
    std::ofstream(path) << "left by an earlier run";  // replaced, not an obstacle
    Inbox inbox;
    auto server = instance::HandoffServer::listen(path, inbox.sink());
    ASSERT_TRUE(server.ok()) << server.error();

    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the permission bits are compared, and 0600 means the owner alone can connect.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    server->get()->serve();
    auto handed = instance::hand_over(path, {"/t/a.torrent", "magnet:?xt=1"});
    ASSERT_TRUE(handed.ok()) << handed.error();
    EXPECT_EQ(*handed, instance::Handed::taken);
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.messages[0], (Args{"/t/a.torrent", "magnet:?xt=1"}));

    // A file manager's selection of 700 files, and a full command line's worth, arrive whole.
    for (auto [count, size] : {std::pair{700, 100}, std::pair{2 * 1024, 1023}}) {
        Args many;
        // Each name is size + 3 bytes plus the digits of i. The 700 names come to about 74,800
        // bytes with their NULs. The 2,048 names, mostly 1,029 or 1,030 bytes each, come to about
        // 2,110,000: over 2 MiB but under message_limit.
        for (int i = 0; i < count; ++i) many.push_back("/" + std::to_string(i) + std::string(size - 6, 'x') + ".torrent");
        // Counting before handing over lets wait_for wait for exactly the one new message.
        std::size_t before = inbox.messages.size();
        handed = instance::hand_over(path, many);
        ASSERT_TRUE(handed.ok()) << handed.error();
        EXPECT_EQ(*handed, instance::Handed::taken);
        ASSERT_TRUE(inbox.wait_for(before + 1));
        EXPECT_EQ(inbox.messages.back(), many);
    }

    // A copy that is quitting says so, and keeps nothing.
    {
        std::lock_guard lock(inbox.mutex);
        // From here the sink still records each message but answers false, so hand_over reports
        // declined rather than an error.
        inbox.taking = false;
    }
    handed = instance::hand_over(path, {"/t/late.torrent"});
    ASSERT_TRUE(handed.ok()) << handed.error();
    EXPECT_EQ(*handed, instance::Handed::declined);

    // Destroying the listener also takes its socket off the path, since no later listener has
    // replaced it.
    server->reset();
    EXPECT_FALSE(fs::exists(path));
    fs::remove_all(data);
}

TEST(Handoff, OnlyItsOwnSocketIsTakenAway) {
    fs::path data = fresh_folder();
    std::string path = instance::socket_path(data.string());
    Inbox inbox;
    auto alone = instance::HandoffServer::listen(path, inbox.sink());
    ASSERT_TRUE(alone.ok()) << alone.error();
    alone->get()->withdraw();
    // symlink_status looks at the directory entry itself, so this checks that the socket file is
    // gone without connecting to it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));

    // A later listener's socket put in its place stays, whether the earlier one withdraws or ends.
    auto earlier = instance::HandoffServer::listen(path, inbox.sink());
    ASSERT_TRUE(earlier.ok());
    // The later listen replaces the earlier socket at the same path, so the path no longer leads
    // to the earlier listener's socket.
    auto later = instance::HandoffServer::listen(path, inbox.sink());
    ASSERT_TRUE(later.ok());
    // Neither the earlier listener's withdraw nor its destructor may remove the path now that it
    // leads to the later socket.
    earlier->get()->withdraw();
    earlier->reset();
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    later->get()->withdraw();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    fs::remove_all(data);
}

TEST(Handoff, GarbageHugeAndSilentMessagesChangeNothing) {
    ASSERT_FALSE(log_file().empty());
    fs::path data = fresh_folder();
    std::string path = instance::socket_path(data.string());
    Inbox inbox;
    auto server = instance::HandoffServer::listen(path, inbox.sink());
    ASSERT_TRUE(server.ok());
    server->get()->serve();

    EXPECT_EQ(raw_client(path, "no terminating nul"), "");
    EXPECT_TRUE(logged("arrivals: dropped a handoff message, because its last argument is cut off"));
    // message_limit bytes plus the closing NUL come to one byte over the limit.
    EXPECT_EQ(raw_client(path, std::string(instance::message_limit, 'x') + '\0'), "");
    EXPECT_TRUE(logged("arrivals: dropped a handoff message, because it is longer than 4194304 bytes"));
    // With the write side left open, the listener never sees an end and drops the message after
    // message_time, 2000 ms; only then does the call return.
    EXPECT_EQ(raw_client(path, "", false), "");  // connects, says nothing, never finishes
    EXPECT_TRUE(logged("arrivals: dropped a handoff message, because it did not arrive within 2000 ms"));
    {
        std::lock_guard lock(inbox.mutex);
        EXPECT_TRUE(inbox.messages.empty());
    }

    // The listener is still there for a well-behaved copy.
    EXPECT_EQ(raw_client(path, std::string("/ok.torrent") + '\0'), "k");
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.messages.size(), 1u);
    fs::remove_all(data);
}

TEST(Start, NoDataFolderMeansNoLockAndNoLaunchArrival) {
    ASSERT_FALSE(log_file().empty());
    instance::Instance state;
    // start returns false before queuing anything, so the launch argument goes nowhere.
    EXPECT_FALSE(instance::start(state, context({"/x.torrent"}, "")));
    EXPECT_TRUE(logged("no data folder, so no lock"));
    EXPECT_TRUE(state.take().items.empty());
}

TEST(Start, AFolderThatCantBeLockedRunsWithoutALock) {
    ASSERT_FALSE(log_file().empty());
    instance::Instance state;
    // The parent folder does not exist, so take fails and the copy runs alone: it has no socket,
    // but its launch arrival is still queued.
    EXPECT_FALSE(instance::start(state, context({"/x.torrent"}, "/tmp/tolvane-no-such-folder/x")));
    EXPECT_TRUE(logged("running without a lock, because this folder couldn't be locked: No such file or "
                       "directory (os error 2)"));
    EXPECT_TRUE(logged("handoff: none, because this copy runs without a lock"));
    EXPECT_FALSE(state.holds_lock());
    EXPECT_EQ(state.take().items, (std::deque<instance::Request>{{"launch", {"/x.torrent"}}}));
}

TEST(Start, AReplaceWithoutAFolderNeverArrives) {
    ASSERT_FALSE(log_file().empty());
    instance::Instance state;
    // The launch arrival leaves --replace out, as it does the program's other own flags.
    EXPECT_FALSE(instance::start(state, context({"/x.torrent", "--replace"}, "/tmp/tolvane-no-such-folder/x")));
    EXPECT_EQ(state.take().items, (std::deque<instance::Request>{{"launch", {"/x.torrent"}}}));
}

TEST(Start, TheFirstCopyRunsAndASecondHandsOverToIt) {
    ASSERT_FALSE(log_file().empty());
    fs::path data = fresh_folder();
    std::string lock = instance::lock_path(data.string());

    instance::Instance first;
    Inbox inbox;
    // The first copy drops --login and --automation from its launch arrival, and turns the file
    // link into a path with its %20 undone.
    EXPECT_FALSE(instance::start(
        first, context({"/t/first.torrent", "--login", "--automation", "file:///t/My%20Files/x.torrent", "magnet:?xt=1"},
                       data.string(), "/", inbox.sink())));
    EXPECT_TRUE(first.holds_lock());
    EXPECT_TRUE(logged("took the lock, " + lock));
    EXPECT_TRUE(logged("handoff: the Unix socket " + instance::socket_path(data.string())));
    EXPECT_TRUE(logged("arrived by launch: /t/first.torrent /t/My Files/x.torrent magnet:?xt=1"));
    // How later arrivals reach this copy is said before its own arrival.
    std::string text = log_text();
    // The socket line must come first, because start binds the listener before it queues the
    // launch arrival.
    EXPECT_LT(text.find("handoff: the Unix socket " + instance::socket_path(data.string())),
              text.find("arrived by launch: /t/first.torrent"));
    auto launch = first.take();
    // ordered_json keeps "from" before "args" as to_json writes them, and dropped is 0 because the
    // queue never filled.
    EXPECT_EQ(nlohmann::ordered_json(launch).dump(),
              R"({"items":[{"from":"launch","args":["/t/first.torrent","/t/My Files/x.torrent","magnet:?xt=1"]}],"dropped":0})");

    // A copy that knocks before the first one serves waits for it, and is answered once it does.
    instance::Instance second;
    // Because the lock is held, --update makes the second copy first wait 3 sleeps of 1 ms and
    // then hand over anyway; it gets an answer only once the first copy serves.
    auto later = context({"second.torrent", "--update"}, data.string(), "/home/u");
    later.tries = 3;
    later.interval = std::chrono::milliseconds(1);
    bool left = false;
    std::thread knocking([&] { left = instance::start(second, later); });
    // Within these 300 ms the second copy has connected into the backlog and is waiting for an
    // answer, so nothing may have reached the inbox yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard lock(inbox.mutex);
        EXPECT_TRUE(inbox.messages.empty());
    }
    first.serve();
    knocking.join();
    EXPECT_TRUE(left);
    EXPECT_TRUE(logged("another process holds the lock, " + lock + ", so this one hands over and leaves"));
    ASSERT_TRUE(inbox.wait_for(1));
    // The relative argument arrives joined to the second copy's working directory, with --update
    // removed.
    EXPECT_EQ(inbox.messages[0], (Args{"/home/u/second.torrent"}));
    EXPECT_FALSE(second.holds_lock());
    EXPECT_TRUE(second.take().items.empty());
    fs::remove_all(data);
}

TEST(Start, ACopyArrivingWhileTheFirstQuitsCarriesOnWithItsArguments) {
    ASSERT_FALSE(log_file().empty());
    fs::path data = fresh_folder();
    auto first = std::make_unique<instance::Instance>();
    Inbox inbox;
    // Declining makes the second copy wait for the lock instead of leaving.
    inbox.taking = false;  // the first copy is quitting
    ASSERT_FALSE(instance::start(*first, context({}, data.string(), "/", inbox.sink())));
    first->serve();
    std::thread quitting([&] {
        ASSERT_TRUE(inbox.wait_for(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Destroying the Instance frees the lock and the socket, as the end of the process would.
        first.reset();  // the process ends: the lock and the socket go
    });

    instance::Instance second;
    auto late = context({"late.torrent"}, data.string(), "/home/u");
    // Sleeps of 20 ms, up to 150 of them, give the first copy about 3 s to end after its 400 ms
    // pause.
    late.interval = std::chrono::milliseconds(20);
    EXPECT_FALSE(instance::start(second, late));
    quitting.join();
    EXPECT_TRUE(second.holds_lock());
    EXPECT_EQ(inbox.messages, (std::vector<Args>{{"/home/u/late.torrent"}}));
    // The launch arrival holds the argument as given, not the absolute form that was handed over,
    // because start builds it from context.args through opened.
    EXPECT_EQ(second.take().items, (std::deque<instance::Request>{{"launch", {"late.torrent"}}}));
    EXPECT_TRUE(logged("the running copy did not take the arguments through " + instance::socket_path(data.string()) +
                       ", because it is quitting; waiting for it to let go of the lock"));
    fs::remove_all(data);
}

TEST(Start, ACopyKnockingAtOneThatEndsBeforeServingCarriesOnWithItsArguments) {
    ASSERT_FALSE(log_file().empty());
    fs::path data = fresh_folder();
    auto first = std::make_unique<instance::Instance>();
    Inbox inbox;
    // The first copy never serves, so the second copy's connection waits unanswered. When the
    // first copy ends, that connection gets no answer, and the second copy waits for the lock
    // instead.
    ASSERT_FALSE(instance::start(*first, context({}, data.string(), "/", inbox.sink())));
    std::thread failing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        first.reset();  // the process ends before its loop runs, as when its display can't be opened
    });

    instance::Instance second;
    auto late = context({"late.torrent"}, data.string(), "/home/u");
    late.interval = std::chrono::milliseconds(20);
    EXPECT_FALSE(instance::start(second, late));
    failing.join();
    EXPECT_TRUE(second.holds_lock());
    EXPECT_TRUE(inbox.messages.empty());
    EXPECT_EQ(second.take().items, (std::deque<instance::Request>{{"launch", {"late.torrent"}}}));
    fs::remove_all(data);
}

TEST(Start, UpdateWaitsForTheInstallerToLetGo) {
    ASSERT_FALSE(log_file().empty());
    fs::path data = fresh_folder();
    auto installer = instance::take(instance::lock_path(data.string()));
    ASSERT_TRUE(installer.ok());
    std::thread letting_go([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Replacing the result destroys the LockFile it held, which lets go of the lock after
        // about 300 ms.
        installer = plinth::fail("let go");
    });
    instance::Instance state;
    EXPECT_FALSE(instance::start(state, context({"--update", "/t/a.torrent"}, data.string())));
    letting_go.join();
    EXPECT_TRUE(state.holds_lock());
    std::smatch waited;
    std::string text = log_text();
    ASSERT_TRUE(std::regex_search(text, waited,
                                  std::regex("waited (\\d+) tenths of a second for the installer to let go of the lock")));
    // With 100 ms sleeps, a lock held for 300 ms needs at least 3 sleeps before take succeeds; 150
    // is the limit set by tries.
    EXPECT_GE(std::stoi(waited[1]), 3);
    EXPECT_LE(std::stoi(waited[1]), 150);
    EXPECT_EQ(state.take().items, (std::deque<instance::Request>{{"launch", {"/t/a.torrent"}}}));
    fs::remove_all(data);
}

TEST(Start, UpdateGivesUpAfterAllItsTries) {
    ASSERT_FALSE(log_file().empty());
    fs::path data = fresh_folder();
    auto installer = instance::take(instance::lock_path(data.string()));
    ASSERT_TRUE(installer.ok());
    auto never = context({"--update"}, data.string());
    never.interval = std::chrono::milliseconds(1);
    // After all 150 tries the copy still tries to hand over. With nobody listening, connecting
    // gives up after 100 ms; the copy then waits another 150 tries and leaves.
    never.handoff_times.connect = std::chrono::milliseconds(100);  // nobody listens here
    instance::Instance state;
    EXPECT_TRUE(instance::start(state, never));
    std::string text = log_text();
    std::size_t waited = text.find("waited 150 tenths of a second for the installer to let go of the lock");
    ASSERT_NE(waited, std::string::npos);
    // The hand-over line must follow the wait line, showing that the wait comes first.
    EXPECT_NE(text.find("another process holds the lock, " + instance::lock_path(data.string()), waited),
              std::string::npos);
    fs::remove_all(data);
}

TEST(Arrivals, TheHundredAndFirstDropsTheOldest) {
    instance::Instance state;
    // 101 arrivals into a queue of 100 drop the first one, /t/0, so the front is /t/1 and dropped
    // counts 1.
    for (int i = 0; i < 101; ++i) instance::arrive(state, "open", {"/t/" + std::to_string(i)});
    auto drained = instance::instance_take(state);
    ASSERT_EQ(drained.items.size(), 100u);
    EXPECT_EQ(drained.dropped, 1u);
    EXPECT_EQ(drained.items.front().args, Args{"/t/1"});
    int brought = 0;
    // bring_forward runs once for each arrival, after the request is queued.
    instance::arrive(state, "open", {"magnet:?x"}, [&] { ++brought; });
    EXPECT_EQ(brought, 1);
}

TEST(TwoCopies, StartedAtTheSameMomentExactlyOneRuns) {
    fs::path cwd = fresh_folder();
    // Both copies get relative names, so the copy that hands over must resolve its name against
    // this folder.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    // Three rounds give the race more than one chance to go wrong.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fs::path data = fresh_folder();
        process::SpawnOptions options;
        options.out = process::Stream::pipe;
        auto a = process::spawn(TEST_COPY, {data.string(), "a.torrent"}, options);
        auto b = process::spawn(TEST_COPY, {data.string(), "b.torrent"}, options);
        ASSERT_TRUE(a.ok() && b.ok());
        auto collect = [](const process::Spawned& copy) {
            std::string out;
            char buffer[4096];
            // Reading to end of file before waiting keeps a copy from blocking on a full pipe
            // while the test waits for it to exit.
            for (ssize_t n; (n = ::read(copy.out, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
            ::close(copy.out);
            auto status = process::wait_for(copy.pid);
            return std::make_pair(out, status.ok() ? *status : -1);
        };
        auto [a_out, a_status] = collect(*a);
        auto [b_out, b_status] = collect(*b);
        EXPECT_EQ(a_status, 0);
        EXPECT_EQ(b_status, 0);
        // The winner is whichever copy's output starts with "running"; the test does not fix which
        // one that is.
        bool a_ran = a_out.rfind("running\n", 0) == 0;
        std::string ran = a_ran ? a_out : b_out, left = a_ran ? b_out : a_out;
        std::string winner = a_ran ? "a.torrent" : "b.torrent", loser = a_ran ? "b.torrent" : "a.torrent";
        // The losing copy is expected to print only "left" after handing over.
        EXPECT_EQ(left, "left\n");
        // Its own launch arrival, then the other's argument, made absolute.
        EXPECT_EQ(ran, "running\n{\"items\":[{\"from\":\"launch\",\"args\":[\"" + winner +
                           "\"]},{\"from\":\"open\",\"args\":[\"" + (cwd / loser).string() +
                           "\"]}],\"dropped\":0}\n");
        fs::remove_all(data);
    }
    fs::remove_all(cwd);
}

}  // namespace
