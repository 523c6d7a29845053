/*
 * Feeds hand-written YAML and the tree it should stand for to checkRoundTrip and looks at the
 * fault messages that come back. One test expects none for a document that mixes the written forms
 * and then compares the counters in RoundTripStats; the other runs a table of small faulty
 * documents and searches the messages for a given phrase. The helpers before them build trees and
 * join the faults into one string, so an empty string means the document was accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/yaml/node.h"
#include "round_trip_check.h"

namespace compose::yaml::roundtrip {
namespace {

// The checker is the property's oracle, so it is tested on hand-written
// YAML: it must accept correct text in every style and name each kind of
// fault, or a broken writer would pass the property unnoticed.

Node mappingOf(std::vector<std::pair<std::string, Node>> pairs) {
    Node mapping = Node::mapping();
    // Keys keep the order given here, and a repeated key would replace the earlier value in place.
    // The pairs are taken by value, so their nodes can be moved out.
    for (auto& [key, value] : pairs) mapping.set(key, std::move(value));
    return mapping;
}

Node text(std::string value) { return Node::text(std::move(value)); }

std::string faultsOf(const Node& tree, const std::string& written, RoundTripStats& stats) {
    const Yaml11Resolver resolver;
    std::string joined;
    for (const auto& fault : checkRoundTrip(tree, written, resolver, stats)) joined += fault + "\n";
    return joined;
}

// Drops the counters, for tests that look at the messages alone.
std::string faultsOf(const Node& tree, const std::string& written) {
    RoundTripStats stats;
    return faultsOf(tree, written, stats);
}

TEST(RoundTripCheck, AcceptsCorrectTextInEveryStyle) {
    // At 129 bytes this key is too long for the simple form and has to follow a question mark.
    const std::string longKey(129, 'k');
    Node service = mappingOf({
        {"environment", Node::list({text("\"A=1\""), text("X=alpha beta"), text("a\tb")})},
        {"image", text("nginx:1.25")},
        {"ports", Node::list({text("8080"), text("22:22")})},
        {"restart", text("always\n")},
        {"volumes", Node::list()},
    });
    Node tree = mappingOf({
        {"services", mappingOf({{"no", std::move(service)}, {"web", Node::mapping()}})},
        {"networks", mappingOf({{"front", mappingOf({{"external", Node::boolean(true)}})}})},
        {"bin", text("\xFF\xFE")},
        {"\xFF", Node::boolean(false)},
        {longKey, text("v")},
        {"a\nb", Node::list({text("x")})},
        {"date", text("2023-02-29")},
    });
    // The keys stand in another order than in the tree, which the checker has to accept. X=alpha
    // and beta on two lines read as one space between them, //4= and /w== are the bytes FF FE and
    // FF, and 2023-02-29 stays unquoted because that day does not exist.
    const std::string written =
        "? |-\n  a\n  b\n: - x\n"
        "bin: !!binary //4=\n"
        "date: 2023-02-29\n"
        "? " + longKey + "\n: v\n"
        "networks:\n  front:\n    external: true\n"
        "services:\n"
        "  \"no\":\n"
        "    environment:\n"
        "    - '\"A=1\"'\n"
        "    - X=alpha\n"
        "      beta\n"
        "    - \"a\\tb\"\n"
        "    image: nginx:1.25\n"
        "    ports:\n    - \"8080\"\n    - \"22:22\"\n"
        "    restart: |\n      always\n"
        "    volumes: []\n"
        "  web: {}\n"
        "!!binary /w==: false\n";
    RoundTripStats stats;
    EXPECT_EQ(faultsOf(tree, written, stats), "");
    // Traced through the text: the value of bin and the last key are binary, the key with a line
    // feed and the 129-byte key are explicit, that first key and the restart value are literal,
    // X=alpha beta has the single folded line, external and the last value are the booleans, and
    // the date is the deliberate plain text.
    EXPECT_EQ(stats.binary, 2u);
    EXPECT_EQ(stats.explicitKeys, 2u);
    EXPECT_EQ(stats.literal, 2u);
    EXPECT_EQ(stats.foldedLines, 1u);
    EXPECT_EQ(stats.booleans, 2u);
    EXPECT_EQ(stats.deliberatePlain, 1u);
}

TEST(RoundTripCheck, NamesEachKindOfFault) {
    struct Case {
        const char* name;
        Node tree;
        std::string written;
        // Part of one message is enough; the full wording and further faults are not compared.
        std::string fault;
    };
    const std::string longKey(129, 'k');
    // In the changed text the line break folds to one space, so the two spaces in the tree come
    // back as one. In the wrong binary, /g== is the byte FE where the tree holds FF.
    const Case cases[] = {
        {"typed plain text", mappingOf({{"a", text("no")}}), "a: no\n", "YAML 1.1 reads as tag:yaml.org,2002:bool"},
        {"typed plain key", mappingOf({{"0x1F", text("v")}}), "0x1F: v\n", "tag:yaml.org,2002:int"},
        {"changed text", mappingOf({{"a", text("x  y")}}), "a: x\n  y\n", "read back \"x y\""},
        {"quoted boolean", mappingOf({{"a", Node::boolean(true)}}), "a: \"true\"\n", "boolean true read back"},
        {"tagged text", mappingOf({{"a", text("x")}}), "a: !!str x\n", "with the tag tag:yaml.org,2002:str"},
        {"missing key", mappingOf({{"a", text("x")}, {"b", text("y")}}), "a: x\n", "key missing"},
        {"extra key", mappingOf({{"a", text("x")}}), "a: x\nb: y\n", "never written"},
        {"duplicate key", mappingOf({{"a", text("x")}}), "a: x\na: x\n", "read back twice"},
        {"shape", mappingOf({{"a", Node::list({text("x")})}}), "a: x\n", "expected a sequence, read a scalar"},
        {"item count", Node::list({text("x"), text("y")}), "- x\n", "wrote 2 items, read back 1"},
        {"untagged binary", mappingOf({{"a", text("\xFF")}}), "a: /w==\n", "without the binary tag"},
        {"wrong binary", mappingOf({{"a", text("\xFF")}}), "a: !!binary /g==\n", "decodes to \"\\xFE\""},
        {"loose Base64", mappingOf({{"a", text("\xFF\xFE")}}), "a: !!binary //5=\n", "no canonical Base64"},
        {"long simple key", mappingOf({{longKey, text("v")}}), longKey + ": v\n", "needs the explicit form"},
        {"short explicit key", mappingOf({{"a", text("v")}}), "? a\n: v\n", "a simple key would hold it"},
        {"folded block", mappingOf({{"a", text("x\n")}}), "a: >\n  x\n", "folded block"},
        {"start marker", mappingOf({{"a", text("x")}}), "---\na: x\n", "start marker"},
        {"end marker", mappingOf({{"a", text("x")}}), "a: x\n...\n", "end marker"},
        {"two documents", mappingOf({{"a", text("x")}}), "a: x\n---\nb: y\n", "more than one document"},
        {"alias", mappingOf({{"a", text("x")}, {"b", text("x")}}), "a: &x x\nb: *x\n", "unexpected anchor"},
        {"unreadable", mappingOf({{"a", text("x")}}), "a: 'x\n", "libyaml: "},
        {"trailing space", mappingOf({{"a", text("x")}}), "a: x \n", "ends in a space"},
        {"raw tab", mappingOf({{"a", text("x\ty")}}), "a: \"x\ty\"\n", "unprintable character \"\\u0009\""},
        {"raw byte-order mark", mappingOf({{"a", text("\xEF\xBB\xBFx")}}), "a: \xEF\xBB\xBFx\n", "unprintable"},
        {"no final break", mappingOf({{"a", text("x")}}), "a: x", "does not end with a line break"},
    };
    for (const auto& c : cases) {
        // The streamed message is evaluated only on failure, so the second check costs a passing
        // case nothing.
        EXPECT_NE(faultsOf(c.tree, c.written).find(c.fault), std::string::npos)
            << c.name << ": wanted \"" << c.fault << "\" among:\n" << faultsOf(c.tree, c.written);
    }
}

}  // namespace
}  // namespace compose::yaml::roundtrip
