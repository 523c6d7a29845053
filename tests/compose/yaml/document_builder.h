#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/yaml/line_state.h"
#include "compose/yaml/node.h"
#include "compose/yaml/scalar.h"
#include "compose/yaml/scalar_style.h"
#include "compose/yaml/writer.h"

namespace compose::yaml::testing {

inline Node makeTextList(std::vector<std::string> entries) {
    std::vector<Node> items;
    for (std::string& entry : entries) items.push_back(Node::text(std::move(entry)));
    return Node::list(std::move(items));
}

inline Node makeMapping(std::vector<std::pair<std::string, Node>> pairs) {
    Node mapping = Node::mapping();
    for (auto& [key, value] : pairs) mapping.set(key, std::move(value));
    return mapping;
}

// The document `services: {svc: {key: value, ...}}`, as a tree and as written.
inline Node makeService(std::vector<std::pair<std::string, Node>> serviceKeys) {
    return makeMapping({{"services", makeMapping({{"svc", makeMapping(std::move(serviceKeys))}})}});
}

inline std::string writeService(std::vector<std::pair<std::string, Node>> serviceKeys) {
    return writeDocument(makeService(std::move(serviceKeys)));
}

inline const std::string serviceHeader = "services:\n  svc:\n";

// Writes text as an entry of a list under a service key: "-" at column 4,
// continuation lines at column 6. Returns everything written, "    -" included.
inline std::string writeListEntry(std::string_view text) {
    LineState state;
    state.pushIndentation(4);
    state.breakToIndentation();
    state.writeIndicator("-", indicators::listItemMark);
    state.pushIndentation(6);
    writeText(state, prepareScalarContent(text), ScalarPosition::Ordinary);
    return state.takeOutput();
}

}  // namespace compose::yaml::testing
