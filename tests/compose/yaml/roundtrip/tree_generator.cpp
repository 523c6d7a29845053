/*
 * Builds the Node trees that feed a YAML round trip, taking shape from the random generator and
 * strings from the text generator, both held by reference. One builder puts a given text into many
 * positions and draws nothing; another imitates a Compose file; the last recurses freely to a
 * bounded depth. Trees are assembled from the leaves up and returned by value. Since the draws
 * advance shared generators, adding or removing one changes the documents that come after it.
 */
#include "tree_generator.h"

namespace compose::yaml::roundtrip {

namespace {

Node externalDeclaration() {
    Node declaration = Node::mapping();
    declaration.set("external", Node::boolean(true));
    return declaration;
}

}  // namespace

Node TreeGenerator::textList(size_t maxItems) {
    Node list = Node::list();
    // The lower bound keeps the list from being empty, so maxItems has to be at least 1.
    const size_t count = prng_.between(1, maxItems);
    for (size_t i = 0; i < count; ++i) list.append(Node::text(texts_.next()));
    return list;
}

Node TreeGenerator::placeEverywhere(const std::string& text) {
    Node service = Node::mapping();
    service.set("environment", Node::list({Node::text(text), Node::text("TZ=UTC")}));
    service.set("image", Node::text(text));
    service.set(text, Node::list({Node::text(text)}));
    service.set("restart", Node::text(text));

    Node services = Node::mapping();
    services.set(text, service);
    services.set("web", Node::mapping());

    Node nested = Node::mapping();
    nested.set(text, Node::text(text));
    Node items = Node::list({Node::text(text), Node::list({Node::text(text)}), std::move(nested), Node::list()});

    // Keys that cannot be simple keys, each followed by another kind of value.
    const std::string longKey = text + std::string(130, 'k');
    // The break is part of the suffix, so this key spans lines even when the text is empty or a
    // single word.
    const std::string multiLineKey = text + "\nk";
    Node underLongKey = Node::mapping();
    underLongKey.set(text, Node::text(text));
    underLongKey.set("b", Node::boolean(false));

    Node top = Node::mapping();
    top.set(text, Node::text("v"));
    top.set("value", Node::text(text));
    top.set("services", std::move(services));
    top.set("items", std::move(items));
    top.set(longKey, std::move(underLongKey));
    top.set(multiLineKey, Node::list({Node::text(text), Node::boolean(true)}));
    top.set(text + "\n", Node::text(text));
    return top;
}

Node TreeGenerator::composeDocument() {
    Node services = Node::mapping();
    Node networks = Node::mapping();
    Node volumes = Node::mapping();
    const size_t serviceCount = prng_.between(1, 4);
    for (size_t i = 0; i < serviceCount; ++i) {
        Node service = Node::mapping();
        service.set("image", Node::text(texts_.next()));
        if (prng_.chance(70)) service.set("environment", textList(5));
        if (prng_.chance(50)) service.set("ports", textList(3));
        if (prng_.chance(50)) service.set("restart", Node::text(texts_.next()));
        if (prng_.chance(40)) {
            Node volumeList = Node::list();
            const size_t count = prng_.between(1, 3);
            for (size_t v = 0; v < count; ++v) {
                // Drawn once and kept, because the service's entry and the top-level declaration
                // must carry the same name.
                const std::string name = texts_.nextKey();
                volumeList.append(Node::text(name + ":" + texts_.next()));
                volumes.set(name, externalDeclaration());
            }
            service.set("volumes", std::move(volumeList));
        }
        // Compose rejects a service that has both network_mode and networks, so the second is
        // considered only when the first was not drawn.
        if (prng_.chance(30)) {
            service.set("network_mode", Node::text(texts_.next()));
        } else if (prng_.chance(50)) {
            Node networkList = Node::list();
            const size_t count = prng_.between(1, 3);
            for (size_t n = 0; n < count; ++n) {
                const std::string name = texts_.nextKey();
                networkList.append(Node::text(name));
                networks.set(name, externalDeclaration());
            }
            service.set("networks", std::move(networkList));
        }
        services.set(texts_.nextKey(), std::move(service));
    }
    Node top = Node::mapping();
    top.set("services", std::move(services));
    // Left out when no service named a network, so that no empty mapping appears here; volumes
    // follow the same rule.
    if (!networks.pairs().empty()) top.set("networks", std::move(networks));
    if (!volumes.pairs().empty()) top.set("volumes", std::move(volumes));
    return top;
}

Node TreeGenerator::randomNode(int depth) {
    // Kinds 0 to 39 give a text, 40 to 49 a boolean, 50 to 74 a list and the rest a mapping. From
    // depth 4 on the draw stays below 50, which leaves only the two leaf kinds and so ends the
    // recursion.
    const size_t kind = depth >= 4 ? prng_.below(50) : prng_.below(100);
    if (kind < 40) return Node::text(texts_.next());
    if (kind < 50) return Node::boolean(prng_.chance(50));
    const size_t count = prng_.chance(15) ? 0 : prng_.between(1, 4);
    if (kind < 75) {
        Node list = Node::list();
        for (size_t i = 0; i < count; ++i) list.append(randomNode(depth + 1));
        return list;
    }
    Node mapping = Node::mapping();
    for (size_t i = 0; i < count; ++i) mapping.set(texts_.nextKey(), randomNode(depth + 1));
    return mapping;
}

Node TreeGenerator::randomDocument() {
    if (prng_.chance(85)) {
        Node top = Node::mapping();
        const size_t count = prng_.between(1, 5);
        // Children start at depth 1 because the top mapping itself counts as depth 0.
        for (size_t i = 0; i < count; ++i) top.set(texts_.nextKey(), randomNode(1));
        return top;
    }
    return randomNode(0);
}

}  // namespace compose::yaml::roundtrip
