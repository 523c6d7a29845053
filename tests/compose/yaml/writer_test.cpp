#include "compose/yaml/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "document_builder.h"

namespace compose::yaml {
namespace {

using testing::makeMapping;
using testing::makeTextList;

std::string write(const Node& top) {
    const WriteResult result = writeDocument(top);
    EXPECT_FALSE(result.error.has_value());
    return result.text;
}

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

TEST(WriterTest, WritesTwoServicesWithBlockRestartPolicies) {
    EXPECT_EQ(write(makeTwoServices("always\n", "unless-stopped\n")),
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
              "      always\n");
}

TEST(WriterTest, WritesRestartPoliciesWithoutLineFeedOnTheKeyLine) {
    EXPECT_EQ(write(makeTwoServices("always", "unless-stopped")),
              "services:\n"
              "  db:\n"
              "    image: postgres:16\n"
              "    restart: unless-stopped\n"
              "    volumes:\n"
              "    - /var/lib/postgresql/data\n"
              "  web:\n"
              "    environment:\n"
              "    - TZ=UTC\n"
              "    - MODE=prod\n"
              "    image: nginx:1.25\n"
              "    ports:\n"
              "    - 8080:80\n"
              "    restart: always\n");
}

TEST(WriterTest, WritesTheOverviewExample) {
    EXPECT_EQ(testing::writeService({{"image", Node::text("nginx:1.25")},
                                     {"environment", makeTextList({"\"TZ=UTC\""})},
                                     {"restart", Node::text("always\n")}}),
              testing::serviceHeader +
                  "    environment:\n"
                  "    - '\"TZ=UTC\"'\n"
                  "    image: nginx:1.25\n"
                  "    restart: |\n"
                  "      always\n");
}

TEST(WriterTest, WritesEmptyCollectionsInBrackets) {
    EXPECT_EQ(write(makeMapping({{"services", Node::mapping()}})), "services: {}\n");
    EXPECT_EQ(write(makeMapping({{"ports", Node::list()}})), "ports: []\n");
    EXPECT_EQ(write(Node::mapping()), "{}\n");
    EXPECT_EQ(write(Node::list()), "[]\n");
    EXPECT_EQ(write(makeMapping({{"a", makeTextList({})}, {"b", Node::mapping()}})), "a: []\nb: {}\n");
}

TEST(WriterTest, OrdersServicesNaturally) {
    EXPECT_EQ(write(makeMapping({{"services", makeMapping({{"web1", Node::text("a")},
                                                       {"web-10", Node::text("b")},
                                                       {"web-2", Node::text("c")}})}})),
              "services:\n  web-2: c\n  web-10: b\n  web1: a\n");
}

TEST(WriterTest, CycleOfKeysWritesEveryKeyOnce) {
    const std::string text =
        write(makeMapping({{"2", Node::text("p")}, {"11", Node::text("q")}, {"1a", Node::text("r")}}));
    EXPECT_EQ(text.size(), std::string("\"2\": p\n\"11\": q\n1a: r\n").size());
    EXPECT_NE(text.find("\"2\": p\n"), std::string::npos);
    EXPECT_NE(text.find("\"11\": q\n"), std::string::npos);
    EXPECT_NE(text.find("1a: r\n"), std::string::npos);
}

TEST(WriterTest, QuotesKeysLikeValues) {
    EXPECT_EQ(write(makeMapping({{"services", makeMapping({{"no", Node::text("x")},
                                                       {"web", Node::text("z")}})}})),
              "services:\n  \"no\": x\n  web: z\n");
}

TEST(WriterTest, WritesKeyOf128BytesInSimpleForm) {
    const std::string name(128, 'n');
    EXPECT_EQ(write(makeMapping({{"services", makeMapping({{name, makeMapping({{"image", Node::text("i")}})}})}})),
              "services:\n  " + name + ":\n    image: i\n");
}

TEST(WriterTest, WritesKeyOf129BytesInExplicitForm) {
    const std::string name(129, 'n');
    const Node service = makeMapping({{"environment", makeTextList({"A=1", "B=2"})},
                                    {"image", Node::text("nginx")}});
    EXPECT_EQ(write(makeMapping({{"services", makeMapping({{name, service}})}})),
              "services:\n"
              "  ? " + name + "\n"
              "  : environment:\n"
              "    - A=1\n"
              "    - B=2\n"
              "    image: nginx\n");
}

TEST(WriterTest, KeyLengthCountsBytesNotCharacters) {
    std::string name;
    for (int i = 0; i < 65; ++i) name += "\xC3\xA9";  // 65 characters, 130 bytes
    EXPECT_EQ(write(makeMapping({{name, Node::text("v")}})), "? " + name + "\n: v\n");
}

TEST(WriterTest, NeverFoldsSimpleKeys) {
    const std::string name = std::string(90, 'a') + " " + std::string(10, 'b');
    EXPECT_EQ(write(makeMapping({{name, Node::text("v")}})), name + ": v\n");
}

TEST(WriterTest, ExplicitKeyTakesListAndTextValuesOnTheColonLine) {
    const std::string name(130, 'k');
    EXPECT_EQ(write(makeMapping({{name, makeTextList({"a", "b"})}})),
              "? " + name + "\n: - a\n  - b\n");
    EXPECT_EQ(write(makeMapping({{name, Node::text("v")}})), "? " + name + "\n: v\n");
}

TEST(WriterTest, WritesMultiLineKeysInExplicitForm) {
    EXPECT_EQ(write(makeMapping({{"a\nb", Node::text("v")}})), "? |-\n  a\n  b\n: v\n");
    EXPECT_EQ(write(makeMapping({{"a\n", Node::text("v")}})), "? |\n  a\n: v\n");
    EXPECT_EQ(write(makeMapping({{"a\rb", Node::text("v")}})), "? \"a\\rb\"\n: v\n");
}

TEST(WriterTest, WritesBinaryKeys) {
    EXPECT_EQ(write(makeMapping({{"\xFF\xFE", Node::text("v")}})), "!!binary //4=: v\n");
    const std::string longKey = "\xFF" + std::string(51, 'x');
    EXPECT_EQ(write(makeMapping({{longKey, Node::text("v")}})),
              "? !!binary |\n"
              "  /3h4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA\n"
              "  ==\n"
              ": v\n");
}

TEST(WriterTest, NestsCollectionsInsideLists) {
    const Node top = makeMapping({{"k", Node::list({makeTextList({"a", "b"}),
                                                  makeMapping({{"p", Node::text("1")}, {"q", Node::text("2")}}),
                                                  Node::text("c\n"), Node::text("d")})}});
    EXPECT_EQ(write(top),
              "k:\n"
              "- - a\n"
              "  - b\n"
              "- p: \"1\"\n"
              "  q: \"2\"\n"
              "- |\n"
              "  c\n"
              "- d\n");
}

TEST(WriterTest, WritesNodesOtherThanMappingsAtTheTop) {
    EXPECT_EQ(write(Node::text("hello")), "hello\n");
    EXPECT_EQ(write(Node::text("a\n")), "|\n  a\n");
    EXPECT_EQ(write(makeTextList({"a", "b"})), "- a\n- b\n");
    EXPECT_EQ(write(Node::boolean(true)), "true\n");
}

TEST(WriterTest, WritesBooleansPlain) {
    const Node top = makeMapping({{"networks", makeMapping({{"front", makeMapping({{"external", Node::boolean(true)}})}})},
                                {"flags", Node::list({Node::boolean(false), Node::text("true")})}});
    EXPECT_EQ(write(top),
              "flags:\n"
              "- false\n"
              "- \"true\"\n"
              "networks:\n"
              "  front:\n"
              "    external: true\n");
}

TEST(WriterTest, EndsWithTheEmptyLineOfAKeptBlock) {
    EXPECT_EQ(write(makeMapping({{"restart", Node::text("always\n\n")}})), "restart: |+\n  always\n\n");
}

TEST(WriterTest, LongValuesRunPastTheWidthWithoutSpaces) {
    const std::string path = "PATH=" + std::string(200, '/');
    EXPECT_EQ(testing::writeService({{"environment", makeTextList({path})}}),
              testing::serviceHeader + "    environment:\n    - " + path + "\n");
}

TEST(WriterTest, SameTreeGivesSameText) {
    const Node tree = makeTwoServices("always\n", "no");
    EXPECT_EQ(write(tree), write(tree));
}

}  // namespace
}  // namespace compose::yaml
