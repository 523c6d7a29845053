// Writes a corpus of generated documents for a second YAML 1.1 reader
// (check_corpus_with_pyyaml.py): each document's written bytes with the
// values a loader must produce from them, and the tag this suite's resolver
// gives each text, so the two resolvers can be compared as well.
//
// usage: yaml_roundtrip_corpus OUTPUT.json
#include <cstdint>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "base64_text.h"
#include "compose/yaml/writer.h"
#include "plain_divergence.h"
#include "text_generator.h"
#include "tree_generator.h"
#include "utf8_text.h"
#include "yaml11_resolver.h"

namespace roundtrip = compose::yaml::roundtrip;
using compose::yaml::Node;
using nlohmann::ordered_json;

namespace {

// Not the property test's seed: the corpus adds documents rather than
// repeating them.
constexpr std::uint64_t kSeed = 0xC0FFEE11;
constexpr int kDocuments = 800;

ordered_json expectedText(const std::string& text) {
    if (roundtrip::isValidUtf8(text)) return text;
    return ordered_json{{"binary", roundtrip::encodeBase64(text)}};
}

ordered_json expectedValue(const Node& node) {
    switch (node.kind()) {
    case Node::Kind::Text: return expectedText(node.textValue());
    case Node::Kind::Boolean: return node.booleanValue();
    case Node::Kind::Number: return ordered_json{{"number", node.textValue()}};
    case Node::Kind::List: {
        ordered_json items = ordered_json::array();
        for (const auto& item : node.items()) items.push_back(expectedValue(item));
        return items;
    }
    case Node::Kind::Mapping: {
        ordered_json pairs = ordered_json::array();
        for (const auto& [key, value] : node.pairs()) pairs.push_back({expectedText(key), expectedValue(value)});
        return ordered_json{{"mapping", pairs}};
    }
    }
    return nullptr;
}

void collectTexts(const Node& node, std::set<std::string>& texts) {
    switch (node.kind()) {
    case Node::Kind::Text: texts.insert(node.textValue()); break;
    case Node::Kind::Boolean:
    case Node::Kind::Number: break;
    case Node::Kind::List:
        for (const auto& item : node.items()) collectTexts(item, texts);
        break;
    case Node::Kind::Mapping:
        for (const auto& [key, value] : node.pairs()) {
            texts.insert(key);
            collectTexts(value, texts);
        }
        break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: yaml_roundtrip_corpus OUTPUT.json\n";
        return 2;
    }
    roundtrip::Prng prng(kSeed);
    roundtrip::TextGenerator texts(prng);
    roundtrip::TreeGenerator trees(prng, texts);
    const roundtrip::Yaml11Resolver resolver;

    ordered_json documents = ordered_json::array();
    std::set<std::string> resolvedTexts;
    int skipped = 0;
    for (int i = 0; static_cast<int>(documents.size()) < kDocuments; ++i) {
        const Node tree = i % 3 == 0 ? trees.placeEverywhere(texts.next())
                          : i % 3 == 1 ? trees.composeDocument()
                                       : trees.randomDocument();
        std::set<std::string> treeTexts;
        collectTexts(tree, treeTexts);
        // A loader types or rejects the texts the writer leaves plain on
        // purpose; the property test covers them, this corpus leaves them out.
        bool deliberatelyPlain = false;
        for (const auto& text : treeTexts) {
            if (roundtrip::isValidUtf8(text) && roundtrip::explainDeliberatePlain(text, resolver.resolvePlain(text))) {
                deliberatelyPlain = true;
            }
        }
        if (deliberatelyPlain) {
            ++skipped;
            continue;
        }
        const std::string written = compose::yaml::writeDocument(tree);
        documents.push_back({{"yaml", roundtrip::encodeBase64(written)}, {"expected", expectedValue(tree)}});
        for (const auto& text : treeTexts) {
            if (roundtrip::isValidUtf8(text)) resolvedTexts.insert(text);
        }
    }

    ordered_json resolved = ordered_json::array();
    for (const auto& text : resolvedTexts) resolved.push_back({text, std::string(resolver.resolvePlain(text))});

    std::ofstream out(argv[1], std::ios::binary);
    out << ordered_json{{"seed", kSeed}, {"skipped", skipped}, {"documents", documents}, {"resolved", resolved}}.dump();
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
