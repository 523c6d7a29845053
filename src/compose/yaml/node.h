#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace compose::yaml {

// The document tree the writer renders: a text (bytes, possibly not UTF-8),
// a boolean, a number, a list, or a mapping with unique text keys. Mapping
// pairs keep insertion order here; the writer sorts keys into its own order.
class Node {
public:
    enum class Kind { Text, Boolean, Number, List, Mapping };

    static Node text(std::string value);
    static Node boolean(bool value);
    // A number, written plain as its decimal text ("3", "-1", "0.5"); the
    // caller hands in a well-formed decimal number.
    static Node number(std::string decimal);
    static Node number(long long value);
    static Node list(std::vector<Node> items = {});
    static Node mapping();

    Kind kind() const { return kind_; }
    // The text of a text node, or the decimal text of a number.
    const std::string& textValue() const { return text_; }
    bool booleanValue() const { return boolean_; }
    const std::vector<Node>& items() const { return items_; }
    const std::vector<std::pair<std::string, Node>>& pairs() const { return pairs_; }

    // Appends to a list.
    void append(Node item);
    // Binds key in a mapping; a key bound before keeps its place and takes
    // the new value.
    void set(const std::string& key, Node value);

    // The writer walks pairs() and needs neither of these two; they serve code
    // that inspects a built tree, such as the document builder's tests.
    // The value under key in a mapping, or nullptr.
    const Node* find(const std::string& key) const;
    bool operator==(const Node& other) const;

private:
    explicit Node(Kind kind) : kind_(kind) {}

    std::optional<std::size_t> findPosition(const std::string& key) const;

    Kind kind_;
    std::string text_;
    bool boolean_ = false;
    std::vector<Node> items_;
    std::vector<std::pair<std::string, Node>> pairs_;
    // Key → position in pairs_, kept from a size on where searching every
    // key on each set would make building a large mapping quadratic.
    std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace compose::yaml
