#include "compose/yaml/binary.h"

#include <gtest/gtest.h>

#include <string>

namespace compose::yaml {
namespace {

TEST(Base64Test, EncodesTheStandardVectors) {
    EXPECT_EQ(encodeBase64(""), "");
    EXPECT_EQ(encodeBase64("f"), "Zg==");
    EXPECT_EQ(encodeBase64("fo"), "Zm8=");
    EXPECT_EQ(encodeBase64("foo"), "Zm9v");
    EXPECT_EQ(encodeBase64("foob"), "Zm9vYg==");
    EXPECT_EQ(encodeBase64("fooba"), "Zm9vYmE=");
    EXPECT_EQ(encodeBase64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(encodeBase64("\xFF\xFE"), "//4=");
    EXPECT_EQ(encodeBase64(std::string("\0\xFB\xFF", 3)), "APv/");
}

TEST(BinaryTextTest, CutsEncodingsOf70OrMoreIntoLinesOf70) {
    // 51 bytes give 68 characters: one line without a line feed.
    EXPECT_EQ(formatBinaryText(std::string(51, 'x')), encodeBase64(std::string(51, 'x')));
    // 52 bytes give 72 characters: 70, a line feed, 2, a line feed.
    const std::string encoded = encodeBase64(std::string(52, 'x'));
    EXPECT_EQ(formatBinaryText(std::string(52, 'x')),
              encoded.substr(0, 70) + "\n" + encoded.substr(70) + "\n");
    // 105 bytes give exactly two full lines, each with its line feed.
    const std::string lines = formatBinaryText(std::string(105, 'x'));
    ASSERT_EQ(lines.size(), 142u);
    EXPECT_EQ(lines[70], '\n');
    EXPECT_EQ(lines[141], '\n');
}

TEST(BinaryTagTest, SeparatesTheTagOnlyWhenNeeded) {
    LineState afterColon;
    afterColon.writeIndicator(":", indicators::simpleKeyColon);
    writeBinaryTag(afterColon);
    EXPECT_EQ(afterColon.takeOutput(), ": !!binary");
    EXPECT_FALSE(afterColon.afterBlank());
    EXPECT_FALSE(afterColon.indentationOnly());

    LineState atStart;
    writeBinaryTag(atStart);
    EXPECT_EQ(atStart.takeOutput(), "!!binary");
}

}  // namespace
}  // namespace compose::yaml
