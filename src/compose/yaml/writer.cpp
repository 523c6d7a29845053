/*
 * Walks the node tree depth first and renders it through one shared LineState. writeNode picks the
 * method for a node's kind, and mappings and lists call back into it for their values and items.
 * Texts, mappings and lists push the indentation they need and pop it before returning, so a
 * caller finds its own level unchanged. Keys take the same path as texts, after writeKey has
 * chosen between the one-line and the "?" form.
 */
#include "compose/yaml/writer.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "compose/yaml/key_order.h"
#include "compose/yaml/line_state.h"
#include "compose/yaml/plain_writer.h"
#include "compose/yaml/scalar.h"

namespace compose::yaml {

namespace {

// Keys on one line that measure up to this many bytes (KeyFacts::measuredLength)
// stand before their ":" directly.
constexpr std::size_t simpleKeyLengthLimit = 128;

// Where a node stands; only lists care, and only for their indentation.
enum class Placement { Top, MappingValue, ListItem };

// One writer serves one document: write takes the output out of the state at its end, so it is
// meant to be called once.
class DocumentWriter {
public:
    std::string write(const Node& top) {
        writeNode(top, Placement::Top);
        // All pushed indentations are popped by now, so this ends the last line at the outermost
        // level.
        state_.breakToIndentation();
        return state_.takeOutput();
    }

private:
    void writeNode(const Node& node, Placement placement) {
        switch (node.kind()) {
            case Node::Kind::Text:
                writeTextNode(prepareScalarContent(node.textValue()), ScalarPosition::Ordinary);
                break;
            case Node::Kind::Boolean:
                writeBoolean(node.booleanValue());
                break;
            case Node::Kind::Number:
                writeNumber(node.textValue());
                break;
            case Node::Kind::List:
                writeList(node, placement);
                break;
            case Node::Kind::Mapping:
                writeMapping(node);
                break;
        }
    }

    // Continuation lines of a text start one step right of where its key or
    // "-" stands.
    void writeTextNode(const ScalarContent& content, ScalarPosition position) {
        const int indentation = state_.indentation();
        // noIndentation marks the top level and is not a column to add to, so a text there
        // continues at indentationStep itself.
        state_.pushIndentation(indentation == noIndentation ? indentationStep
                                                            : indentation + indentationStep);
        writeText(state_, content, position);
        state_.popIndentation();
    }

    void writeBoolean(bool value) {
        const std::u32string_view word = value ? U"true" : U"false";
        // Neither word holds a space, so there is nothing to fold.
        writePlain(state_, word, false);
    }

    // A number's digits, sign and point are ASCII: written as they stand,
    // plain, which every reader takes for a number.
    void writeNumber(const std::string& decimal) {
        const std::u32string digits(decimal.begin(), decimal.end());
        writePlain(state_, digits, false);
    }

    void writeMapping(const Node& mapping) {
        const auto& pairs = mapping.pairs();
        // Block layout shows a mapping only through its entries, so one without any would read as
        // null. It is written as "{}" instead.
        if (pairs.empty()) {
            writeEmptyCollection("{", "}");
            return;
        }
        const int indentation = state_.indentation();
        // A top-level mapping starts at column 0, and a nested one stands a step in from the level
        // around it.
        state_.pushIndentation(indentation == noIndentation ? 0 : indentation + indentationStep);

        // The views point at the key strings inside the node, which stays unchanged while it is
        // written.
        std::vector<std::string_view> keys;
        keys.reserve(pairs.size());
        for (const auto& pair : pairs) keys.push_back(pair.first);
        // The sort yields positions, not keys, so each key is found together with its value and
        // the pairs stay where they are.
        for (std::size_t position : sortKeyPositions(keys)) {
            const auto& [key, value] = pairs[position];
            state_.breakToIndentation();
            writeKey(key);
            writeNode(value, Placement::MappingValue);
        }
        state_.popIndentation();
    }

    void writeKey(std::string_view key) {
        const ScalarContent content = prepareScalarContent(key);
        const KeyFacts facts = describeKey(key, content);
        // A key that measures exactly 128 bytes still goes on one line, and one of 129 takes the
        // "?" form.
        if (!facts.multiLine && facts.measuredLength <= simpleKeyLengthLimit) {
            // The SimpleKey position rules out both folding and the literal style, so the ":"
            // lands on the line where the key began.
            writeTextNode(content, ScalarPosition::SimpleKey);
            state_.writeIndicator(":", indicators::simpleKeyColon);
            return;
        }
        state_.writeIndicator("?", indicators::explicitKeyMark);
        writeTextNode(content, ScalarPosition::Ordinary);
        // The key may have spread over several lines, so the ":" gets its own. writeTextNode has
        // popped its indentation, which puts the ":" in the same column as the "?".
        state_.breakToIndentation();
        state_.writeIndicator(":", indicators::explicitKeyColon);
    }

    void writeList(const Node& list, Placement placement) {
        const auto& items = list.items();
        if (items.empty()) {
            writeEmptyCollection("[", "]");
            return;
        }
        // Items of a list under a simple key stand at the key's own column;
        // anywhere else ("- - x", "? k\n: - x") they move one step in.
        const int indentation = state_.indentation();
        int itemIndentation = indentation + indentationStep;
        if (indentation == noIndentation) {
            itemIndentation = 0;
        } else if (placement == Placement::MappingValue && !state_.indentationOnly()) {
            // Writing a simple key's text turns the indentation-only flag off. After an explicit
            // ":" the flag is still on, which is how the two forms are told apart here.
            itemIndentation = indentation;
        }
        // Pushed even when it equals the current level, so that the pop below always has its
        // match.
        state_.pushIndentation(itemIndentation);
        for (const Node& item : items) {
            state_.breakToIndentation();
            state_.writeIndicator("-", indicators::listItemMark);
            writeNode(item, Placement::ListItem);
        }
        state_.popIndentation();
    }

    // Both marks go on the current line, with no indentation pushed, since there are no entries to
    // place.
    void writeEmptyCollection(std::string_view open, std::string_view close) {
        state_.writeIndicator(open, indicators::openEmptyCollection);
        state_.writeIndicator(close, indicators::closeEmptyCollection);
    }

    // Shared by the whole recursion: the indentation stack and line flags one method leaves behind
    // are what the next one starts from.
    LineState state_;
};

}  // namespace

std::string writeDocument(const Node& top) {
    // A fresh writer for each call means no indentation or output carries over between documents.
    DocumentWriter writer;
    return writer.write(top);
}

}  // namespace compose::yaml
