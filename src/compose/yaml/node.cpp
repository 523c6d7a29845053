/*
 * Builds, searches and compares the nodes of the document tree. Every node has storage for all
 * kinds, and its factory fills just the member its kind uses. A mapping keeps its pairs in a
 * vector in insertion order, and from 16 keys on a hash index of their positions stands beside it.
 * Both set and find go through findPosition, which uses the index once there is one.
 */
#include "compose/yaml/node.h"

namespace compose::yaml {

namespace {

// Below this many keys a plain search is as quick as a lookup.
constexpr std::size_t indexedMappingSize = 16;

}  // namespace

Node Node::text(std::string value) {
    Node node(Kind::Text);
    node.text_ = std::move(value);
    return node;
}

Node Node::boolean(bool value) {
    Node node(Kind::Boolean);
    node.boolean_ = value;
    return node;
}

Node Node::number(std::string decimal) {
    Node node(Kind::Number);
    // Numbers share text_ with text nodes, so only the kind tells the number 3 from the text "3".
    node.text_ = std::move(decimal);
    return node;
}

Node Node::number(long long value) { return number(std::to_string(value)); }

Node Node::list(std::vector<Node> items) {
    Node node(Kind::List);
    node.items_ = std::move(items);
    return node;
}

Node Node::mapping() { return Node(Kind::Mapping); }

void Node::append(Node item) { items_.push_back(std::move(item)); }

void Node::set(const std::string& key, Node value) {
    if (const std::optional<std::size_t> position = findPosition(key)) {
        pairs_[*position].second = std::move(value);
        return;
    }
    pairs_.emplace_back(key, std::move(value));
    // A non-empty index is the sign that it is in use. From then on each new pair has to be
    // entered here, or findPosition would miss it and a second set would add the key twice.
    if (!positions_.empty()) {
        positions_.emplace(key, pairs_.size() - 1);
    } else if (pairs_.size() == indexedMappingSize) {
        // The 16th key triggers this, and the loop enters positions 0 to 15, the pair just added
        // included.
        for (std::size_t position = 0; position < pairs_.size(); ++position) {
            positions_.emplace(pairs_[position].first, position);
        }
    }
}

const Node* Node::find(const std::string& key) const {
    const std::optional<std::size_t> position = findPosition(key);
    // The pointer leads into pairs_, so a later set that adds a key can leave it dangling.
    return position ? &pairs_[*position].second : nullptr;
}

std::optional<std::size_t> Node::findPosition(const std::string& key) const {
    if (!positions_.empty()) {
        auto found = positions_.find(key);
        if (found == positions_.end()) return std::nullopt;
        return found->second;
    }
    for (std::size_t position = 0; position < pairs_.size(); ++position) {
        if (pairs_[position].first == key) return position;
    }
    return std::nullopt;
}

// The index follows from the pairs, so it takes no part.
bool Node::operator==(const Node& other) const {
    // Pairs are compared in order: two mappings with the same keys and values, set in a different
    // order, are not equal.
    return kind_ == other.kind_ && text_ == other.text_ && boolean_ == other.boolean_ && items_ == other.items_ &&
           pairs_ == other.pairs_;
}

}  // namespace compose::yaml
