/*
 * Checks net::get against a local Nginx that serves files written into its folder, with the
 * options' CA bundle set to that server's own CA. Each test writes bodies and calls get in text
 * mode and in save mode through the fixture helpers. It then compares either the answer or the
 * exact error text. Saved files are compared with the served bytes and with sha256sum run on them.
 * After each failure the saves folder is listed to show that no temporary or partial file stays
 * behind. A RawAnswer server that sends fixed bytes and a bare listening socket reach the status
 * and timeout cases.
 */
#include "get.hpp"

#include "testing/nginx.hpp"
#include "testing/raw_answer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;

namespace {

using net::testing::read_text;
using net::testing::write_text;

// The saved bytes' digest as sha256sum prints it.
std::string sha256sum(const std::string& path) {
    std::string output;
    // Runs the sha256sum tool and keeps the first 64 characters of its output, which is the hex
    // digest before the file name. If popen fails the output stays empty, substr gives an empty
    // string, and any digest comparison then fails.
    if (FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output.substr(0, 64);
}

class NetGet : public ::testing::Test {
protected:
    // Every request trusts the test server's CA through ca_bundle. Without it the throwaway
    // certificate is refused, as CertificatesAreChecked shows.
    void SetUp() override {
        options.ca_bundle = server.ca();
    }

    // Text mode: save is nullopt, so a success holds the body as text.
    plinth::Result<std::string> text(const std::string& path, std::uint64_t limit, std::uint64_t seconds = 10) {
        return net::get({server.url(path), limit, seconds, std::nullopt}, options);
    }
    // Save mode: the same request with save set to `to`, so a success holds the digest of the
    // written file.
    plinth::Result<std::string> save(const std::string& path, std::uint64_t limit, const std::string& to,
                                     std::uint64_t seconds = 10) {
        return net::get({server.url(path), limit, seconds, to}, options);
    }
    // The names in the saves folder, sorted so that comparisons do not depend on directory order.
    // They show that a failed save leaves no temporary file beside the target.
    std::vector<std::string> saved_names() const {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(saves.path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    net::testing::Nginx server;
    net::testing::TempFolder saves;
    net::GetOptions options;
};

// Each case runs in text mode and then in save mode into the same target. The target is removed
// first so that an earlier case's file cannot pass for this one's.
TEST_F(NetGet, BodiesUpToTheLimitPassAndOneByteMoreFailsInBothModes) {
    write_text(server.www("ten.txt"), "0123456789");
    write_text(server.www("empty.txt"), "");
    write_text(server.www("latin1.txt"), "caf\xE9");
    struct Case {
        std::string path;
        std::uint64_t limit;
        std::string expected;  // the text, or the failure
        bool ok;
    };
    // The limit is inclusive: ten bytes pass at limit 10 and fail at 9, and zero bytes pass at
    // limit 0. The Latin-1 byte fits the limit of 4 but fails UTF-8 decoding, a failure only text
    // mode gives.
    const Case cases[] = {
        {"ten.txt", 10, "0123456789", true},
        {"ten.txt", 9, "the answer ran past 9 bytes", false},
        {"empty.txt", 0, "", true},
        {"ten.txt", 0, "the answer ran past 0 bytes", false},
        {"latin1.txt", 4, "stream did not contain valid UTF-8", false},
    };
    for (const Case& c : cases) {
        auto got = text(c.path, c.limit);
        ASSERT_EQ(got.ok(), c.ok) << c.path << " " << c.limit << ": " << (got.ok() ? *got : got.error());
        EXPECT_EQ(got.ok() ? *got : got.error(), c.expected) << c.path << " " << c.limit;

        // Save mode keeps the bytes whatever they are, and fails on size alone.
        std::string to = saves / "saved";
        fs::remove(to);
        auto saved = save(c.path, c.limit, to);
        // Save mode fails on size alone, so its expected outcome follows from whether the
        // text-mode failure was the size message. The UTF-8 case must therefore save successfully.
        bool too_big = c.expected.starts_with("the answer ran past");
        ASSERT_EQ(saved.ok(), !too_big) << c.path << " " << c.limit << ": " << (saved.ok() ? *saved : saved.error());
        if (too_big) {
            EXPECT_EQ(saved.error(), c.expected);
            // An over-limit save leaves the folder empty: the target was removed above and no
            // partial file remains.
            EXPECT_TRUE(saved_names().empty());
        } else {
            EXPECT_EQ(read_text(to), read_text(server.www(c.path)));
            EXPECT_EQ(*saved, sha256sum(to));
            EXPECT_EQ(saved_names(), std::vector<std::string>{"saved"});
        }
    }
    // Pins the exact digest returned for the zero-byte file, independent of the sha256sum tool.
    EXPECT_EQ(*save("empty.txt", 0, saves / "saved"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(NetGet, SavingStreamsALargeBodyAndReplacesTheOldFileOnlyWhenWhole) {
    // An odd size of 3 MiB plus 17 bytes. Each byte is derived from its index, so a truncated or
    // reordered file would not compare equal.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
    write_text(server.www("large.bin"), body);
    std::string to = saves / "update.zip";
    // A pre-existing target: a failed save must keep its content and leave it as the only file in
    // the folder.
    write_text(to, "the old file");

    // One byte short of the body, so the limit is hit only after most of the body has streamed,
    // yet the old file stays.
    auto too_small = save("large.bin", body.size() - 1, to);
    ASSERT_FALSE(too_small.ok());
    EXPECT_EQ(too_small.error(), "the answer ran past " + std::to_string(body.size() - 1) + " bytes");
    EXPECT_EQ(read_text(to), "the old file");
    EXPECT_EQ(saved_names(), std::vector<std::string>{"update.zip"});

    // At the exact size the new body replaces the old file under the same name, and the folder
    // still holds one name.
    auto saved = save("large.bin", body.size(), to);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(read_text(to) == body);
    EXPECT_EQ(*saved, sha256sum(to));
    EXPECT_EQ(saved_names(), std::vector<std::string>{"update.zip"});
}

TEST_F(NetGet, FailingStatusesFailAndLeaveNoFileBehind) {
    auto missing = text("missing.txt", 1000);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "http status: 404");

    std::string to = saves / "kept";
    write_text(to, "untouched");
    auto saved = save("missing.txt", 1000, to);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "http status: 404");
    EXPECT_EQ(read_text(to), "untouched");
    EXPECT_EQ(saved_names(), std::vector<std::string>{"kept"});

    // The status is judged when the headers end, not when a promised body that may never come
    // arrives: neither a stall nor a closed connection hides it.
    const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n";
    // The two hold values give the stall and the closed-connection cases the comment above names,
    // and the promised 100 bytes never come. The 5-second bound is under the 10-second limit, so
    // waiting for the body would break it.
    for (int hold : {12, 0}) {
        for (bool saving : {false, true}) {
            net::testing::RawAnswer answer(server, not_found, hold);
            auto started = std::chrono::steady_clock::now();
            auto got = saving ? net::get({answer.url("x"), 1000, 10, saves / "cut"}, options)
                              : net::get({answer.url("x"), 1000, 10, std::nullopt}, options);
            EXPECT_EQ(got.error(), "http status: 404") << hold << saving;
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        }
    }

    // A missing folder is never reached when the status already fails, so the 404 comes first.
    // With a 200 the same target gives the OS error for that folder, and nothing is created.
    auto nowhere = save("missing.txt", 1000, saves / "absent/file");
    EXPECT_EQ(nowhere.error(), "http status: 404");
    write_text(server.www("there.txt"), "x");
    EXPECT_EQ(save("there.txt", 1000, saves / "absent/file").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(saved_names(), std::vector<std::string>{"kept"});

    // A temporary that cannot even be opened (here a link into a missing folder) is still removed.
    fs::create_symlink(saves / "absent/part", saves / "linked.part");
    // The symlink sits where the target's ".part" temporary is expected, so opening it fails. The
    // listing then shows that the link itself was removed too.
    EXPECT_EQ(save("there.txt", 1000, saves / "linked").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(saved_names(), std::vector<std::string>{"kept"});
}

// The server's redirect route is answered with its own body. "moved elsewhere" is 15 bytes, so
// limit 15 passes and 14 fails.
TEST_F(NetGet, ARedirectIsTheAnswerNotFollowed) {
    auto got = text("redirect", 100);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, "moved elsewhere");
    // This answer comes in chunks: their framing is not body and counts against no limit.
    auto exact = text("redirect", 15);
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(*exact, "moved elsewhere");
    EXPECT_EQ(text("redirect", 14).error(), "the answer ran past 14 bytes");
}

TEST_F(NetGet, GzipIsAnnouncedUndoneAndTheLimitCountsTheDecodedBody) {
    // The folder holds only the compressed file, served to clients that announce gzip.
    std::string body(5000, 'z');
    write_text(saves / "body.txt", body);
    // Only the .gz file goes into the server's folder. The plain copy stays in saves, where
    // sha256sum later gives the expected digest of the decoded body.
    ASSERT_EQ(net::testing::run("gzip -c '" + (saves / "body.txt") + "' > '" + server.www("gz/body.txt.gz") + "'"), 0);
    // The 5000 'z' bytes compress below 200 bytes, so any limit failure must come from counting
    // decoded bytes.
    ASSERT_LT(fs::file_size(server.www("gz/body.txt.gz")), 200u);

    auto got = text("gz/body.txt", 5000);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, body);
    // Limit 4999 fails although the wire carries under 200 bytes, so the limit applies after
    // decoding.
    auto over = text("gz/body.txt", 4999);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "the answer ran past 4999 bytes");
    auto saved = save("gz/body.txt", 5000, saves / "decoded");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(read_text(saves / "decoded"), body);
    // The saved digest equals the digest of the uncompressed original, so the file holds decoded
    // bytes.
    EXPECT_EQ(*saved, sha256sum(saves / "body.txt"));
}

TEST_F(NetGet, ACompressedBodyLargerOnTheWireThanDecodedStopsAtLimitPlusOneWireBytes) {
    // Noise does not compress: gzip makes it a little longer than it is.
    std::mt19937 noise(5);
    std::string body(5000, '\0');
    for (char& byte : body) byte = static_cast<char>(noise());
    write_text(saves / "noise.bin", body);
    ASSERT_EQ(net::testing::run("gzip -c '" + (saves / "noise.bin") + "' > '" + server.www("gz/noise.bin.gz") + "'"), 0);
    // The plain copy is removed so that the failing cases can expect an empty folder.
    fs::remove(saves / "noise.bin");
    const std::uint64_t wire = fs::file_size(server.www("gz/noise.bin.gz"));
    // Incompressible input makes gzip's output more than two bytes longer than the body. A cap on
    // wire bytes can then be reached before the decoded size.
    ASSERT_GT(wire, body.size() + 2);

    struct Case {
        std::uint64_t limit;
        std::string failure;  // empty: the decoded body is the answer
    };
    // Reading stops after limit + 1 wire bytes. At limit wire - 1 the whole compressed body fits
    // and decodes. At wire - 2 the error names wire - 1. At limit 5000 the error names 5001,
    // because that wire cap is reached before decoding finishes.
    const Case cases[] = {
        {wire - 1, ""},  // the wire bytes are exactly limit + 1
        {wire - 2, "the response body is larger than request limit: " + std::to_string(wire - 1)},
        {body.size(), "the response body is larger than request limit: " + std::to_string(body.size() + 1)},
    };
    for (const Case& c : cases) {
        auto got = text("gz/noise.bin", c.limit);
        auto saved = save("gz/noise.bin", c.limit, saves / "noise");
        if (c.failure.empty()) {
            // Past both limits, the noise is then refused as text and kept as a file.
            EXPECT_EQ(got.ok() ? *got : got.error(), "stream did not contain valid UTF-8");
            ASSERT_TRUE(saved.ok()) << c.limit << ": " << saved.error();
            EXPECT_TRUE(read_text(saves / "noise") == body);
            EXPECT_EQ(*saved, sha256sum(saves / "noise"));
            // Removed so that the next, failing case finds the folder empty.
            fs::remove(saves / "noise");
        } else {
            ASSERT_FALSE(got.ok()) << c.limit;
            EXPECT_EQ(got.error(), c.failure) << c.limit;
            ASSERT_FALSE(saved.ok()) << c.limit;
            EXPECT_EQ(saved.error(), c.failure) << c.limit;
            EXPECT_TRUE(saved_names().empty()) << c.limit;
        }
    }
}

TEST_F(NetGet, OneTimeLimitCoversTheWholeCall) {
    std::string to = saves / "stalled";
    for (bool saving : {false, true}) {
        auto started = std::chrono::steady_clock::now();
        auto got = saving ? save("stall", 1000, to, 1) : text("stall", 1000, 1);
        auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "timeout: reading the body");
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(took, std::chrono::seconds(5));
    }
    EXPECT_TRUE(saved_names().empty());
    // The silent route sends no headers, so the headers step is the one that times out.
    EXPECT_EQ(text("silent", 1000, 1).error(), "timeout: waiting for the answer's headers");

    // A listener that never accepts: its queue takes a connection, which then hears nothing (the
    // TLS handshake stalls); once the queue is full, further connections are never completed.
    int mute = ::socket(AF_INET, SOCK_STREAM, 0);
    // A zeroed address with port 0 lets bind pick a free loopback port, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(mute, 0), 0);
    socklen_t size = sizeof address;
    ::getsockname(mute, reinterpret_cast<sockaddr*>(&address), &size);
    std::string silent_url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    // The queue takes this first connection, so the TLS handshake is the step that times out.
    EXPECT_EQ(net::get({silent_url, 10, 1, std::nullopt}, options).error(), "timeout: the TLS handshake");
    std::vector<int> fillers;
    // Three non-blocking connects fill the queue, so the next connection cannot complete. Their
    // results are not checked.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    EXPECT_EQ(net::get({silent_url, 10, 1, std::nullopt}, options).error(), "timeout: connecting");
    for (int fd : fillers) ::close(fd);
    ::close(mute);

    // No time at all is not "no limit".
    write_text(server.www("ten.txt"), "0123456789");
    // Zero seconds fails at the first step, resolving the name, even for a file that exists.
    auto none = text("ten.txt", 10, 0);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "timeout: resolving the name");
}

TEST_F(NetGet, OnlyHttpsIsFetched) {
    // Missing or other schemes are refused, and so is an uppercase HTTP scheme. The message
    // repeats the url as given.
    for (std::string url : {"http://127.0.0.1:1/x", "ftp://127.0.0.1/x", "127.0.0.1/x", "HTTP://127.0.0.1:1/"}) {
        auto got = net::get({url, 10, 5, std::nullopt}, options);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "configured for https only: " + url);
    }
}

TEST_F(NetGet, AnAddressWithANulByteIsRefusedNotCutShort) {
    write_text(server.www("ten.txt"), "0123456789");
    // The explicit length of 6 keeps the NUL and the text after it. The whole url must be refused
    // rather than fetched up to the NUL.
    auto got = net::get({server.url("ten.txt") + std::string("\0.evil", 6), 10, 5, std::nullopt}, options);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "the url contains a NUL byte");
}

TEST_F(NetGet, CertificatesAreChecked) {
    write_text(server.www("ten.txt"), "0123456789");
    // A default GetOptions has an empty ca_bundle, so the system store is used.
    net::GetOptions system_store;  // the throwaway CA is in no system store
    auto untrusted = net::get({server.url("ten.txt"), 10, 5, std::nullopt}, system_store);
    ASSERT_FALSE(untrusted.ok());
    EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();
    // The certificate failure comes back as a single line.
    EXPECT_EQ(untrusted.error().find('\n'), std::string::npos);

    // The certificate names 127.0.0.1 and localhost, not other loopback addresses.
    auto wrong_name = net::get({"https://127.0.0.2:" + std::to_string(server.port()) + "/ten.txt", 10, 5, std::nullopt}, options);
    ASSERT_FALSE(wrong_name.ok());
}

TEST_F(NetGet, ConnectionFailuresGiveTheClientsOwnLine) {
    // A port the test expects to have no listener.
    std::uint16_t closed = net::testing::free_port("127.0.0.1", false);
    auto refused = net::get({"https://127.0.0.1:" + std::to_string(closed) + "/", 10, 5, std::nullopt}, options);
    ASSERT_FALSE(refused.ok());
    // The failure text carries the port, so the caller can tell which endpoint refused.
    EXPECT_NE(refused.error().find(std::to_string(closed)), std::string::npos) << refused.error();
}

TEST_F(NetGet, ProxySettingsFromTheEnvironmentAreHonoured) {
    write_text(server.www("ten.txt"), "0123456789");
    // The proxy port is closed, and no_proxy is unset so that the loopback server is not exempted
    // from the proxy.
    std::uint16_t proxy = net::testing::free_port("127.0.0.1", false);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy)).c_str(), 1);
    auto through_proxy = text("ten.txt", 10);
    ::unsetenv("https_proxy");
    ASSERT_FALSE(through_proxy.ok());
    // The call went to the (closed) proxy's port, not to the server.
    EXPECT_NE(through_proxy.error().find(std::to_string(proxy)), std::string::npos) << through_proxy.error();
    // After https_proxy is unset, the same request goes straight to the server and succeeds.
    EXPECT_EQ(text("ten.txt", 10).value(), "0123456789");
}

}  // namespace
