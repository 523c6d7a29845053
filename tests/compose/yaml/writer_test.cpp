/*
 * Builds Node trees with the small helpers of document_builder.h, passes them to writeDocument and
 * compares the whole text with the expected one, byte for byte. Tables of cases run through
 * expectWritten, while a one-service export is held against a fixture file. Together they fix key
 * order, indentation, the quoting of values and keys, the choice between simple and explicit keys,
 * and the line breaks at the end. Key order comes from the writer, so trees may list their keys in
 * another order than the output.
 */
#include "compose/yaml/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document_builder.h"
#include "fixture_file.h"

namespace compose::yaml {
namespace {

using testing::makeMapping;
using testing::makeService;
using testing::makeTextList;

// A tree and the text it must be written as.
struct WriteCase {
    // Labels the case in a failure message and takes no part in the comparison.
    const char* what;
    Node tree;
    // Must hold each line feed of the output, including the one that ends the document.
    std::string text;
};

// Uses EXPECT_EQ, so a mismatch in one case is reported and the rest of the table still runs.
void expectWritten(const std::vector<WriteCase>& cases) {
    for (const WriteCase& c : cases) EXPECT_EQ(writeDocument(c.tree), c.text) << c.what;
}

// Lists keys out of order on purpose: web stands before db, and image before environment, yet the
// output has them sorted. List entries keep their order, so TZ=UTC stays ahead of MODE=prod. The
// restart texts are parameters because a final line feed, as in "always\n", turns the value from
// plain text into a block text.
Node makeTwoServices(const std::string& webRestart, const std::string& dbRestart) {
    return makeMapping({{"services",
                       makeMapping({
                           {"web", makeMapping({
                                       {"image", Node::text("nginx:1.25")},
                                       {"environment", makeTextList({"TZ=UTC", "MODE=prod"})},
                                       {"ports", makeTextList({"8080:80"})},
                                       {"restart", Node::text(webRestart)},
                                   })},
                           {"db", makeMapping({
                                      {"image", Node::text("postgres:16")},
                                      {"volumes", makeTextList({"/var/lib/postgresql/data"})},
                                      {"restart", Node::text(dbRestart)},
                                  })},
                       })}});
}

TEST(WriterTest, WritesServicesInTheBlockLayout) {
    // 205 bytes without a single space: folding needs a space to break at, so the line has to stay
    // whole however long it gets.
    const std::string path = "PATH=" + std::string(200, '/');
    // In the last case, digit runs compare as numbers: web-2 comes before web-10 since 2 is less
    // than 10, where plain byte order would give web-10, web-2, web1. The entry that holds double
    // quotes of its own gets single quotes around it, which need no escapes for them. Lists start
    // at the column of their key, not two columns further in.
    expectWritten({
        {"restart texts ending in a line feed become block texts",
         makeTwoServices("always\n", "unless-stopped\n"),
         "services:\n"
         "  db:\n"
         "    image: postgres:16\n"
         "    restart: |\n"
         "      unless-stopped\n"
         "    volumes:\n"
         "    - /var/lib/postgresql/data\n"
         "  web:\n"
         "    environment:\n"
         "    - TZ=UTC\n"
         "    - MODE=prod\n"
         "    image: nginx:1.25\n"
         "    ports:\n"
         "    - 8080:80\n"
         "    restart: |\n"
         "      always\n"},
        {"restart texts without a line feed stay on the key line", makeTwoServices("always", "unless-stopped"),
         test_support::readFixture("web_and_db_compose.yml")},
        {"an entry in double quotes is single-quoted",
         makeService({{"image", Node::text("nginx:1.25")},
                      {"environment", makeTextList({"\"TZ=UTC\""})},
                      {"restart", Node::text("always\n")}}),
         testing::serviceHeader +
             "    environment:\n"
             "    - '\"TZ=UTC\"'\n"
             "    image: nginx:1.25\n"
             "    restart: |\n"
             "      always\n"},
        {"a value without spaces runs past the width", makeService({{"environment", makeTextList({path})}}),
         testing::serviceHeader + "    environment:\n    - " + path + "\n"},
        {"services come in natural order",
         makeMapping({{"services", makeMapping({{"web1", Node::text("a")},
                                                {"web-10", Node::text("b")},
                                                {"web-2", Node::text("c")}})}}),
         "services:\n  web-2: c\n  web-10: b\n  web1: a\n"},
    });
}

TEST(WriterTest, WritesTheExpectedFileOfAOneServiceExport) {
    // external has to be a boolean node: a text node holding "true" would be written in double
    // quotes and differ from the fixture.
    const Node tree = makeMapping({
        {"networks", makeMapping({{"shop_default", makeMapping({{"external", Node::boolean(true)}})}})},
        {"services", makeMapping({{"shop-web-1", makeMapping({
                                                     {"environment", makeTextList({"TZ=UTC"})},
                                                     {"image", Node::text("nginx:1.25")},
                                                     {"networks", makeTextList({"shop_default"})},
                                                     {"restart", Node::text("always")},
                                                 })}})},
    });
    EXPECT_EQ(writeDocument(tree), test_support::readFixture("shop_compose.yml"));
}

// A key shares its line with the colon while it has at most 128 bytes and fits on one line;
// otherwise it is written after "? " and its value after ": " on a later line. The value's further
// lines then align two columns in, below its first character.
TEST(WriterTest, WritesEachKeyInItsForm) {
    // 128 is the greatest length that still takes the simple form and 129 the first that does not,
    // so these two pin both sides of the limit.
    const std::string name128(128, 'n');
    const std::string name129(129, 'n');
    const std::string name130(130, 'k');
    std::string accented;
    for (int i = 0; i < 65; ++i) accented += "\xC3\xA9";  // 65 characters, 130 bytes
    // 101 bytes with one space: short enough for a simple key, and long enough that a value of
    // this shape could be folded at the space, which a simple key must not be.
    const std::string spaced = std::string(90, 'a') + " " + std::string(10, 'b');
    // The 0xFF byte makes this invalid UTF-8, so the key is written in base64. 52 bytes give 72
    // characters, broken after 70, which leaves "==" for a second line; a key of two lines needs
    // the explicit form although 72 is below 128.
    const std::string longBinary = "\xFF" + std::string(51, 'x');
    // A line break or carriage return forces the explicit form even on a key of two or three
    // bytes. The key "no" is quoted because YAML 1.1 reads the bare word as a boolean.
    expectWritten({
        {"keys are quoted like values",
         makeMapping({{"services", makeMapping({{"no", Node::text("x")}, {"web", Node::text("z")}})}}),
         "services:\n  \"no\": x\n  web: z\n"},
        {"a key of 128 bytes takes the simple form",
         makeMapping({{"services", makeMapping({{name128, makeMapping({{"image", Node::text("i")}})}})}}),
         "services:\n  " + name128 + ":\n    image: i\n"},
        {"a key of 129 bytes takes the explicit form",
         makeMapping({{"services", makeMapping({{name129, makeMapping({{"environment", makeTextList({"A=1", "B=2"})},
                                                                       {"image", Node::text("nginx")}})}})}}),
         "services:\n"
         "  ? " + name129 + "\n"
         "  : environment:\n"
         "    - A=1\n"
         "    - B=2\n"
         "    image: nginx\n"},
        {"the key length counts bytes, not characters", makeMapping({{accented, Node::text("v")}}),
         "? " + accented + "\n: v\n"},
        {"a simple key is never folded", makeMapping({{spaced, Node::text("v")}}), spaced + ": v\n"},
        {"an explicit key takes a list on the colon line", makeMapping({{name130, makeTextList({"a", "b"})}}),
         "? " + name130 + "\n: - a\n  - b\n"},
        {"an explicit key takes a text on the colon line", makeMapping({{name130, Node::text("v")}}),
         "? " + name130 + "\n: v\n"},
        {"a key with a line break inside", makeMapping({{"a\nb", Node::text("v")}}), "? |-\n  a\n  b\n: v\n"},
        {"a key ending in a line break", makeMapping({{"a\n", Node::text("v")}}), "? |\n  a\n: v\n"},
        {"a key holding a carriage return", makeMapping({{"a\rb", Node::text("v")}}), "? \"a\\rb\"\n: v\n"},
        {"a short binary key", makeMapping({{"\xFF\xFE", Node::text("v")}}), "!!binary //4=: v\n"},
        {"a long binary key", makeMapping({{longBinary, Node::text("v")}}),
         "? !!binary |\n"
         "  /3h4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA\n"
         "  ==\n"
         ": v\n"},
    });
}

TEST(WriterTest, WritesCollectionsAndTopNodes) {
    // Empty collections have no lines of their own to print, so they appear as {} or [] even in
    // block layout. A collection inside a list starts on the line of its dash. The sign after the
    // bar tells how a block text ends: "|" for one line feed, "|+" for more, as in "always\n\n",
    // whose second line feed becomes the empty last line.
    expectWritten({
        {"an empty mapping under a key", makeMapping({{"services", Node::mapping()}}), "services: {}\n"},
        {"an empty list under a key", makeMapping({{"ports", Node::list()}}), "ports: []\n"},
        {"an empty mapping at the top", Node::mapping(), "{}\n"},
        {"an empty list at the top", Node::list(), "[]\n"},
        {"empty collections side by side", makeMapping({{"a", makeTextList({})}, {"b", Node::mapping()}}),
         "a: []\nb: {}\n"},
        {"collections inside a list",
         makeMapping({{"k", Node::list({makeTextList({"a", "b"}),
                                        makeMapping({{"p", Node::text("1")}, {"q", Node::text("2")}}),
                                        Node::text("c\n"), Node::text("d")})}}),
         "k:\n"
         "- - a\n"
         "  - b\n"
         "- p: \"1\"\n"
         "  q: \"2\"\n"
         "- |\n"
         "  c\n"
         "- d\n"},
        {"a text at the top", Node::text("hello"), "hello\n"},
        {"a block text at the top", Node::text("a\n"), "|\n  a\n"},
        {"a list at the top", makeTextList({"a", "b"}), "- a\n- b\n"},
        {"a boolean at the top", Node::boolean(true), "true\n"},
        {"booleans are plain, the text true is quoted",
         makeMapping({{"networks", makeMapping({{"front", makeMapping({{"external", Node::boolean(true)}})}})},
                      {"flags", Node::list({Node::boolean(false), Node::text("true")})}}),
         "flags:\n"
         "- false\n"
         "- \"true\"\n"
         "networks:\n"
         "  front:\n"
         "    external: true\n"},
        {"numbers are plain, texts that look like them quoted",
         makeMapping({{"retries", Node::number(3)},
                      {"cpus", Node::number("0.5")},
                      {"swap", Node::number(-1)},
                      {"limits", Node::list({Node::number(0), Node::text("3")})}}),
         "cpus: 0.5\n"
         "limits:\n"
         "- 0\n"
         "- \"3\"\n"
         "retries: 3\n"
         "swap: -1\n"},
        {"the document ends with the empty line of a kept block",
         makeMapping({{"restart", Node::text("always\n\n")}}), "restart: |+\n  always\n\n"},
    });
}

// These keys can have no consistent order: 2 comes before 11 by number, while 1a falls between
// them differently depending on whether digits or letters decide. The test therefore leaves the
// order open and asks only that no key is lost or doubled.
TEST(WriterTest, CycleOfKeysWritesEveryKeyOnce) {
    const std::string text =
        writeDocument(makeMapping({{"2", Node::text("p")}, {"11", Node::text("q")}, {"1a", Node::text("r")}}));
    // The three lines have 7, 8 and 6 bytes, 21 in all. A text of that size that contains each of
    // them has no room for a second copy or anything else.
    EXPECT_EQ(text.size(), std::string("\"2\": p\n\"11\": q\n1a: r\n").size());
    EXPECT_NE(text.find("\"2\": p\n"), std::string::npos);
    EXPECT_NE(text.find("\"11\": q\n"), std::string::npos);
    EXPECT_NE(text.find("1a: r\n"), std::string::npos);
}

// Two calls on one const tree must agree, so the output may not depend on anything the first call
// leaves behind.
TEST(WriterTest, SameTreeGivesSameText) {
    const Node tree = makeTwoServices("always\n", "no");
    EXPECT_EQ(writeDocument(tree), writeDocument(tree));
}

}  // namespace
}  // namespace compose::yaml
