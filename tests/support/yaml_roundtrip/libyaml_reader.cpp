/*
 * Reads YAML bytes into a ParsedStream by pulling libyaml events one at a time. readYamlStream
 * checks the events that frame the stream and its document, and hands the content between them to
 * a recursive builder. A single Event object is refilled throughout, so whatever is needed from an
 * event must be copied before the next one is fetched. The first failure ends the reading, and its
 * text lands in the stream's error with no root set.
 */
#include "libyaml_reader.h"

#include <yaml.h>

#include <string>

namespace compose::yaml::roundtrip {

namespace {

// One parser over one input; every event it hands out is freed by Event.
class EventParser {
public:
    // libyaml keeps a pointer to the input and does not copy it, so the bytes must outlive the
    // parser.
    explicit EventParser(std::string_view bytes) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    ~EventParser() { yaml_parser_delete(&parser_); }
    EventParser(const EventParser&) = delete;
    EventParser& operator=(const EventParser&) = delete;

    struct Event {
        yaml_event_t raw{};
        // True while raw holds an event that still has to be freed. It keeps the destructor from
        // freeing an event that was never filled or is already gone.
        bool valid = false;
        Event() = default;
        ~Event() {
            if (valid) yaml_event_delete(&raw);
        }
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;
    };

    // Fills event; on a parse error returns false and leaves the reason in error().
    bool next(Event& event) {
        // Frees the previous event first, so one object can serve a whole parse without leaking.
        // Pointers into the old event are dead from here on.
        if (event.valid) {
            yaml_event_delete(&event.raw);
            event.valid = false;
        }
        if (!yaml_parser_parse(&parser_, &event.raw)) return false;
        event.valid = true;
        return true;
    }

    std::string error() const {
        std::string text = "libyaml: ";
        text += parser_.problem ? parser_.problem : "unknown problem";
        text += " at line " + std::to_string(parser_.problem_mark.line + 1) + " column " +
                std::to_string(parser_.problem_mark.column + 1);
        if (parser_.context) {
            text += " (";
            text += parser_.context;
            text += " at line " + std::to_string(parser_.context_mark.line + 1) + ")";
        }
        return text;
    }

private:
    yaml_parser_t parser_{};
};

using Event = EventParser::Event;

ScalarStyle styleOf(yaml_scalar_style_t style) {
    switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::Folded;
    // Covers the plain style and libyaml's "any" value.
    default: return ScalarStyle::Plain;
    }
}

// Copies the tag, because the event's own text is freed with the event. A null pointer means the
// node carried no tag.
std::optional<std::string> tagOf(const yaml_char_t* tag) {
    if (!tag) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(tag));
}

// Builds a node by recursion: each call starts with the event that opens its node and returns with
// the event that closes it, which for a scalar is the same one. The caller then fetches the next
// event itself. Nesting depth in the input is recursion depth here.
class TreeBuilder {
public:
    explicit TreeBuilder(EventParser& parser) : parser_(parser) {}

    // Builds the node that starts with the current event.
    std::optional<ParsedNode> buildNode(Event& event) {
        ParsedNode node;
        // Taken before any child is read, since children overwrite the event.
        node.line = event.raw.start_mark.line;
        node.endLine = event.raw.end_mark.line;
        node.offset = event.raw.start_mark.index;
        switch (event.raw.type) {
        case YAML_SCALAR_EVENT: {
            const auto& scalar = event.raw.data.scalar;
            if (scalar.anchor) return fail("unexpected anchor");
            node.kind = ParsedNode::Kind::Scalar;
            // Assigned by length, so a zero byte inside the scalar does not cut it short.
            node.value.assign(reinterpret_cast<const char*>(scalar.value), scalar.length);
            node.tag = tagOf(scalar.tag);
            node.style = styleOf(scalar.style);
            return node;
        }
        case YAML_SEQUENCE_START_EVENT: {
            if (event.raw.data.sequence_start.anchor) return fail("unexpected anchor");
            node.kind = ParsedNode::Kind::Sequence;
            node.tag = tagOf(event.raw.data.sequence_start.tag);
            while (true) {
                if (!parser_.next(event)) return fail(parser_.error());
                // Only this sequence's own end can show up here, because a nested one's end is
                // consumed by the call that builds it.
                if (event.raw.type == YAML_SEQUENCE_END_EVENT) return node;
                auto item = buildNode(event);
                if (!item) return std::nullopt;
                node.items.push_back(std::move(*item));
            }
        }
        case YAML_MAPPING_START_EVENT: {
            if (event.raw.data.mapping_start.anchor) return fail("unexpected anchor");
            node.kind = ParsedNode::Kind::Mapping;
            node.tag = tagOf(event.raw.data.mapping_start.tag);
            while (true) {
                if (!parser_.next(event)) return fail(parser_.error());
                if (event.raw.type == YAML_MAPPING_END_EVENT) return node;
                auto key = buildNode(event);
                if (!key) return std::nullopt;
                // The key's last event is still current, so one more step is needed to reach the
                // value. For a key with nothing after it libyaml delivers an empty scalar, so a
                // value event follows every key.
                if (!parser_.next(event)) return fail(parser_.error());
                auto value = buildNode(event);
                if (!value) return std::nullopt;
                // Both are stored only once both are built, which keeps keys[i] and items[i] in
                // step.
                node.keys.push_back(std::move(*key));
                node.items.push_back(std::move(*value));
            }
        }
        case YAML_ALIAS_EVENT: return fail("unexpected alias");
        default: return fail("unexpected event where a node should start");
        }
    }

    const std::optional<std::string>& error() const { return error_; }

private:
    // Keeps the first message and returns nullopt, so a caller can report and leave in one
    // statement. Outer levels pass the empty result up without adding text of their own.
    std::nullopt_t fail(std::string message) {
        if (!error_) error_ = std::move(message);
        return std::nullopt;
    }

    EventParser& parser_;
    std::optional<std::string> error_;
};

// Fetches the next event and demands a given type; on either failure it fills stream.error and
// returns false, so the caller can return the stream as it is.
bool expect(EventParser& parser, Event& event, yaml_event_type_t type, ParsedStream& stream) {
    if (!parser.next(event)) {
        stream.error = parser.error();
        return false;
    }
    if (event.raw.type != type) {
        stream.error = "libyaml: unexpected event type " + std::to_string(event.raw.type) + " (wanted " +
                       std::to_string(type) + ")";
        return false;
    }
    return true;
}

}  // namespace

ParsedStream readYamlStream(std::string_view bytes) {
    ParsedStream stream;
    EventParser parser(bytes);
    Event event;
    if (!expect(parser, event, YAML_STREAM_START_EVENT, stream)) return stream;
    // Empty input ends here with an error: the stream end follows its start at once, with no
    // document between them.
    if (!expect(parser, event, YAML_DOCUMENT_START_EVENT, stream)) return stream;
    // A reference into the event, so it has to be used before the next fetch frees what it points
    // to.
    const auto& start = event.raw.data.document_start;
    // Directives count as an explicit start as well, not just a written "---".
    stream.explicitDocumentStart = !start.implicit || start.version_directive != nullptr ||
                                   start.tag_directives.start != start.tag_directives.end;
    if (!parser.next(event)) {
        stream.error = parser.error();
        return stream;
    }
    TreeBuilder builder(parser);
    auto root = builder.buildNode(event);
    if (!root) {
        stream.error = builder.error();
        return stream;
    }
    if (!expect(parser, event, YAML_DOCUMENT_END_EVENT, stream)) return stream;
    stream.explicitDocumentEnd = !event.raw.data.document_end.implicit;
    if (!parser.next(event)) {
        stream.error = parser.error();
        return stream;
    }
    // Another document would announce itself here with its start event.
    if (event.raw.type != YAML_STREAM_END_EVENT) {
        stream.error = "libyaml: more than one document";
        return stream;
    }
    // Set last, so a root is present only when the whole stream was read and held a single
    // document.
    stream.root = std::move(root);
    return stream;
}

}  // namespace compose::yaml::roundtrip
