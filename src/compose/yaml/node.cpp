#include "compose/yaml/node.h"

namespace compose::yaml {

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

Node Node::list(std::vector<Node> items) {
    Node node(Kind::List);
    node.items_ = std::move(items);
    return node;
}

Node Node::mapping() { return Node(Kind::Mapping); }

void Node::append(Node item) { items_.push_back(std::move(item)); }

void Node::set(const std::string& key, Node value) {
    for (auto& [existingKey, existingValue] : pairs_) {
        if (existingKey == key) {
            existingValue = std::move(value);
            return;
        }
    }
    pairs_.emplace_back(key, std::move(value));
}

const Node* Node::find(const std::string& key) const {
    for (const auto& [existingKey, value] : pairs_) {
        if (existingKey == key) return &value;
    }
    return nullptr;
}

}  // namespace compose::yaml
