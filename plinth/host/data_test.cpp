/*
 * Tests Data and the size units: base16 text from both the free function and Data, copying versus
 * adopting a vector, clip views that share and outlive their buffer, bounds errors measured
 * against the view, equality by bytes, and the binary powers behind the size constants.
 */
#include "plinth/data.hpp"
#include "plinth/size.hpp"

#include <gtest/gtest.h>

namespace {

using plinth::Data;

TEST(Base16, BytesToText) {
    // The cases cover empty input, both extreme byte values, and every hex digit in both nibble
    // positions.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {{}, ""},
        {{0, 255}, "00ff"},
        {{'a', 'b', 'c'}, "616263"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x10}, "0123456789abcdef10"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(plinth::bytes_to_base16(bytes), text);
        EXPECT_EQ(Data::from_array(bytes).base16(), text);
    }
}

TEST(Data, FromArrayCopiesTheBytes) {
    std::vector<std::uint8_t> source = {1, 2, 3};
    const Data data = Data::from_array(source);
    // Changing the source after from_array leaves the Data as it was, which shows the bytes were
    // copied.
    source[0] = 9;
    EXPECT_EQ(data.base16(), "010203");
    EXPECT_EQ(data.size(), 3u);
    EXPECT_EQ(Data::from_array(std::string_view("abc")).chars(), "abc");
    EXPECT_TRUE(Data().empty());
    EXPECT_EQ(Data().base16(), "");
}

TEST(Data, AdoptKeepsTheVectorsBytesWhereTheyAre) {
    std::vector<std::uint8_t> bytes(1000, 7);
    const std::uint8_t* where = bytes.data();
    const Data data = Data::adopt(std::move(bytes));
    // The same address means adopt kept the vector's own storage instead of copying it.
    EXPECT_EQ(data.bytes().data(), where);
    EXPECT_EQ(data.size(), 1000u);
}

TEST(Data, ClipViewSharesTheBufferAndClipsOfClipsStayInside) {
    const Data whole = Data::from_array(std::string_view("0123456789"));
    auto middle = whole.clip_view(2, 8);
    ASSERT_TRUE(middle.ok()) << middle.error();
    EXPECT_EQ(middle->chars(), "234567");
    EXPECT_EQ(middle->base16(), "323334353637");
    EXPECT_TRUE(middle->shares_buffer_with(whole));
    // The clip points two bytes into the original buffer, not at a copy.
    EXPECT_EQ(middle->bytes().data(), whole.bytes().data() + 2);

    // Offsets are relative to middle, so (1,3) of "234567" gives "34".
    auto inner = middle->clip_view(1, 3);
    ASSERT_TRUE(inner.ok()) << inner.error();
    EXPECT_EQ(inner->chars(), "34");
    // A clip whose start equals end at the very end of the view is allowed and empty.
    auto empty_end = middle->clip_view(6, 6);
    ASSERT_TRUE(empty_end.ok());
    EXPECT_TRUE(empty_end->empty());

    // A clip outlives the Data it was cut from: the buffer is shared, not borrowed.
    Data kept;
    {
        const Data temporary = Data::from_array(std::string_view("abcdef"));
        kept = *temporary.clip_view(3, 6);
    }
    EXPECT_EQ(kept.chars(), "def");
}

TEST(Data, ClipOutsideTheBytesFails) {
    const Data six = Data::from_array(std::string_view("abcdef"));
    const Data part = *six.clip_view(1, 5);
    // Each case trips one check: the end past the size, the start after the end, or both past the
    // end.
    const std::tuple<const Data*, std::size_t, std::size_t, const char*> cases[] = {
        {&six, 0, 7, "not a clip of 6 bytes: 0 to 7"},
        {&six, 4, 3, "not a clip of 6 bytes: 4 to 3"},
        {&six, 7, 7, "not a clip of 6 bytes: 7 to 7"},
        // Measured against the part, not the buffer behind it.
        {&part, 0, 5, "not a clip of 4 bytes: 0 to 5"},
    };
    for (const auto& [data, start, end, message] : cases) {
        auto clip = data->clip_view(start, end);
        ASSERT_FALSE(clip.ok());
        EXPECT_EQ(clip.error(), message);
    }
}

TEST(Data, EqualityComparesBytesNotBuffers) {
    const Data a = Data::from_array(std::string_view("xyzxyz"));
    // Clips over different parts of one buffer compare equal when their bytes match, and so does a
    // separately built Data.
    EXPECT_EQ(*a.clip_view(0, 3), *a.clip_view(3, 6));
    EXPECT_EQ(*a.clip_view(0, 3), Data::from_array(std::string_view("xyz")));
    EXPECT_NE(*a.clip_view(0, 3), *a.clip_view(1, 4));
    // A shorter prefix is unequal even though the bytes it has agree.
    EXPECT_NE(*a.clip_view(0, 3), *a.clip_view(0, 2));
}

TEST(SizeUnits, BinaryMultiples) {
    using namespace plinth::size_units;
    EXPECT_EQ(kb, 1024u);
    EXPECT_EQ(mb, 1048576u);
    EXPECT_EQ(gb, 1073741824u);
    EXPECT_EQ(tb, 1099511627776u);
    // Each unit is 1024 times the one before, so pb is 2 to the 50th.
    EXPECT_EQ(pb, std::uint64_t{1} << 50);
}

}  // namespace
