/*
 * Generates trees, writes each with writeDocument and has checkRoundTrip compare the text with the
 * tree. The fixture holds the generators, the resolver and the running counters, so every test
 * passes its documents through expectRoundTrip and closes with expectNoFailures or
 * expectEveryForm, which look at the totals. Googletest builds a new fixture for each test, so
 * each starts from the same seed with fresh counters and does not depend on the others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compose/yaml/writer.h"
#include "round_trip_check.h"
#include "text_generator.h"
#include "tree_generator.h"
#include "utf8_text.h"

namespace compose::yaml::roundtrip {
namespace {

// Fixed, so that a failure names the same documents on every machine.
constexpr std::uint64_t kSeed = 0x57AC5407;
// Failures past this number are counted but not printed.
constexpr int kReportedFailures = 8;

class RoundTripProperty : public ::testing::Test {
protected:
    void expectRoundTrip(const Node& tree) {
        const std::string written = writeDocument(tree);
        const auto faults = checkRoundTrip(tree, written, resolver_, stats_);
        if (!faults.empty()) report(describeRoundTripFailure(faults, written));
    }

    void expectNoFailures(size_t documents) {
        // The count shows that the checker took in each document, so a loop that ran short cannot
        // pass.
        EXPECT_EQ(stats_.documents, documents);
        EXPECT_EQ(failures_, 0) << failures_ << " failing documents, the first " << kReportedFailures << " shown";
    }

    // Taken together the documents must reach every written form, or a
    // passing run proves little.
    void expectEveryForm(size_t documents) {
        expectNoFailures(documents);
        EXPECT_GT(stats_.plain, 0u);
        EXPECT_GT(stats_.singleQuoted, 0u);
        EXPECT_GT(stats_.doubleQuoted, 0u);
        EXPECT_GT(stats_.literal, 0u);
        EXPECT_GT(stats_.binary, 0u);
        EXPECT_GT(stats_.foldedLines, 0u);
        EXPECT_GT(stats_.explicitKeys, 0u);
        EXPECT_GT(stats_.booleans, 0u);
    }

    const RoundTripStats& stats() const { return stats_; }

    // Members are built in declaration order and both generators take prng_, so it has to stay
    // first, and texts_ before trees_.
    Prng prng_{kSeed};
    TextGenerator texts_{prng_};
    TreeGenerator trees_{prng_, texts_};

private:
    void report(const std::string& message) {
        if (++failures_ <= kReportedFailures) ADD_FAILURE() << "document " << stats_.documents << ":\n" << message;
    }

    Yaml11Resolver resolver_;
    RoundTripStats stats_;
    int failures_ = 0;
};

TEST_F(RoundTripProperty, EveryTextSurvivesInEveryPlace) {
    constexpr size_t kTexts = 1500;
    for (size_t i = 0; i < kTexts; ++i) expectRoundTrip(trees_.placeEverywhere(texts_.next()));
    expectEveryForm(kTexts);
}

TEST_F(RoundTripProperty, ComposeShapedDocumentsSurvive) {
    constexpr size_t kDocuments = 500;
    for (size_t i = 0; i < kDocuments; ++i) expectRoundTrip(trees_.composeDocument());
    expectEveryForm(kDocuments);
}

TEST_F(RoundTripProperty, RandomlyShapedDocumentsSurvive) {
    constexpr size_t kDocuments = 800;
    for (size_t i = 0; i < kDocuments; ++i) expectRoundTrip(trees_.randomDocument());
    expectEveryForm(kDocuments);
}

// Folding depends on the column a text starts at, so long texts are written
// at every depth of nesting, as list items and as values after keys of
// several lengths.
TEST_F(RoundTripProperty, LongTextsSurviveAtEveryDepth) {
    size_t documents = 0;
    for (int depth = 0; depth < 10; ++depth) {
        for (int i = 0; i < 60; ++i) {
            const std::string longText = texts_.nextLongText();
            Node node = Node::text(longText);
            for (int level = 0; level < depth; ++level) {
                // Lists and mappings alternate with the level, and i decides which is innermost.
                // With i = 3 and level 0 the text becomes a mapping value under a key of 1 + 21 %
                // 30 = 22 letters.
                if ((level + i) % 2 == 0) {
                    node = Node::list({std::move(node)});
                } else {
                    Node mapping = Node::mapping();
                    mapping.set(std::string(static_cast<size_t>(1 + (i * 7 + level) % 30), 'k'), std::move(node));
                    node = std::move(mapping);
                }
            }
            Node top = Node::mapping();
            top.set("x", std::move(node));
            // The cut counts bytes, not characters, and a text shorter than 100 becomes the key as
            // a whole.
            top.set(longText.substr(0, 100), Node::text(longText));
            expectRoundTrip(top);
            ++documents;
        }
    }
    expectNoFailures(documents);
    // With 600 documents more than 150 folded lines are needed, so a run where folding hardly
    // happens fails.
    EXPECT_GT(stats().foldedLines, documents / 4);
}

}  // namespace
}  // namespace compose::yaml::roundtrip
