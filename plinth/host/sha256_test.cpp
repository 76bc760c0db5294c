/*
 * Checks both compress paths against SHA-256 digests known in advance and against each other. A
 * parameterized fixture runs every TEST_P once per Path, and skips the accelerated run where the
 * processor lacks the SHA extensions. The cases cover known messages, lengths around the padding
 * boundary, streams cut into pieces of every size, finalizing mid-stream, and reading from a
 * stream and a file descriptor. Two plain tests check the wording of a read failure and which path
 * is chosen by default.
 */
#include "plinth/sha256.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

using plinth::Sha256;

class Sha256Paths : public testing::TestWithParam<Sha256::Path> {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body, so accelerated cases on such a processor are
        // reported as skipped instead of running the portable fallback under the accelerated name.
        if (GetParam() == Sha256::Path::accelerated && !Sha256::accelerated_available()) {
            GTEST_SKIP() << "this processor has no SHA extensions";
        }
    }
    // Checks that the constructor kept the requested path; otherwise a silent fallback would let
    // the accelerated run test portable code a second time.
    Sha256 fresh() const {
        Sha256 hash(GetParam());
        EXPECT_EQ(hash.path(), GetParam());
        return hash;
    }
    std::string digest_of(std::string_view message) const {
        Sha256 hash = fresh();
        hash.write(message);
        return hash.finalize().base16();
    }
};

INSTANTIATE_TEST_SUITE_P(Both, Sha256Paths,
                         testing::Values(Sha256::Path::portable, Sha256::Path::accelerated),
                         [](const auto& info) {
                             // Names each instance, so the test output shows which path a failure
                             // came from.
                             return info.param == Sha256::Path::portable ? "portable" : "accelerated";
                         });

// One million 'a' bytes, long enough to cross many blocks; it is reused as the input for the
// cut-stream and write_all tests.
const std::string million_a(1000000, 'a');
const std::string million_a_digest =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

TEST_P(Sha256Paths, StandardVectors) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopq"
         "rsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {million_a, million_a_digest.c_str()},
    };
    for (const auto& [message, digest] : cases) {
        EXPECT_EQ(digest_of(message), digest) << message.size() << " bytes";
    }
}

// Lengths around the padding's edges: the length field fits in the last block up to 55 bytes of a
// block, and needs a second block from 56 on.
TEST_P(Sha256Paths, LengthsAroundThePaddingEdges) {
    // 55 bytes fill one block exactly with the 0x80 byte and the 8-byte length (55 + 1 + 8 = 64),
    // while 56 needs a second block. 119 and 120 are the same edge one block further on.
    const std::pair<std::size_t, const char*> cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {57, "f13b2d724659eb3bf47f2dd6af1accc87b81f09f59f2b75e5c0bed6589dfe8c6"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {128, "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
    };
    for (const auto& [length, digest] : cases) {
        EXPECT_EQ(digest_of(std::string(length, 'a')), digest) << length << " bytes";
    }
}

// However the stream is cut, the digest is the same: pieces of every size from 1 to 130 bytes
// cross the block buffer at every offset.
TEST_P(Sha256Paths, StreamCutIntoPiecesOfEverySize) {
    // Piece sizes up to 130 span more than two blocks. So write runs both the top-up branch and
    // the whole-block branch, starting from every fill_ value.
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        Sha256 hash = fresh();
        for (std::size_t at = 0; at < million_a.size(); at += piece) {
            hash.write(std::string_view(million_a).substr(at, piece));
        }
        EXPECT_EQ(hash.finalize().base16(), million_a_digest) << "pieces of " << piece;
    }
}

// Every length from 0 to 300 bytes of varied content, against the portable path written one byte
// at a time, which shares no block handling with a single whole write.
TEST_P(Sha256Paths, AgreesWithBytewisePortableOnEveryShortLength) {
    std::string message;
    for (std::size_t length = 0; length <= 300; ++length) {
        Sha256 reference(Sha256::Path::portable);
        // One-byte writes always go through block_ and never through the whole-block branch, so
        // the two sides of the comparison take different routes through write.
        for (char c : message) reference.write(std::string_view(&c, 1));
        EXPECT_EQ(digest_of(message), reference.finalize().base16()) << length << " bytes";
        // Derives each next byte from the length, wrapping through char, so the message is not one
        // repeated value.
        message += static_cast<char>(length * 167 + 13);
    }
}

// Finalizing after "ab" and then writing "c" must give the digest of "abc", which shows that
// finalize worked on a copy of the state. A third finalize with nothing written in between must
// give an equal Data.
TEST_P(Sha256Paths, FinalizeLeavesTheRunningStateToWriteOn) {
    Sha256 hash = fresh();
    hash.write(std::string_view("ab"));
    EXPECT_EQ(hash.finalize().base16(), digest_of("ab"));
    hash.write(std::string_view("c"));
    const plinth::Data digest = hash.finalize();
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest.base16(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hash.finalize(), digest);
}

TEST_P(Sha256Paths, WriteAllFromAStreamAndAFile) {
    std::istringstream stream(million_a);
    Sha256 from_stream = fresh();
    auto read = from_stream.write_all(stream);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, million_a.size());
    EXPECT_EQ(from_stream.finalize().base16(), million_a_digest);

    // mkstemp replaces the X characters in this array in place, so path names the created file for
    // unlink.
    char path[] = "/tmp/tolvane-sha256-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, million_a.data(), million_a.size()), ssize_t(million_a.size()));
    // The write left the file offset at the end; rewinding lets write_all read the file from its
    // start.
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    Sha256 from_file = fresh();
    auto file_read = from_file.write_all(fd);
    ::close(fd);
    ::unlink(path);
    ASSERT_TRUE(file_read.ok()) << file_read.error();
    EXPECT_EQ(*file_read, million_a.size());
    EXPECT_EQ(from_file.finalize().base16(), million_a_digest);
}

TEST(Sha256, ReadFailuresKeepTheSystemsWording) {
    Sha256 hash;
    // -1 is never an open descriptor, so read fails, and the error must keep the wording os_error
    // builds from errno.
    auto read = hash.write_all(-1);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "Bad file descriptor (os error 9)");
}

TEST(Sha256, DefaultPathIsTheFastestAvailable) {
    // The default constructor must pick accelerated exactly when the processor offers it.
    EXPECT_EQ(Sha256().path(),
              Sha256::accelerated_available() ? Sha256::Path::accelerated : Sha256::Path::portable);
}

}  // namespace
