/*
 * Checks a written document against the tree it came from by parsing it again and walking both
 * side by side. checkRoundTrip first tests the raw characters, then either records the parser's
 * error or hands both roots to compareNode, which recurses through lists and mappings. Mismatches
 * gather in one capped list inside Comparison, each with the path of its node, while the forms met
 * on the way are counted in the caller's RoundTripStats. takeFaults moves the list out, so it has
 * to come last.
 */
#include "round_trip_check.h"

#include <map>
#include <set>

#include "base64_text.h"
#include "libyaml_reader.h"
#include "plain_divergence.h"
#include "utf8_text.h"

namespace compose::yaml::roundtrip {

namespace {

constexpr std::string_view kBinaryTag = "tag:yaml.org,2002:binary";
// Later faults are dropped without a note, so a list of exactly 20 may stand for more.
constexpr size_t kMaxFaults = 20;
constexpr size_t kSimpleKeyLimit = 128;

// Wider than the line feed alone: a key that holds U+2028, for instance, counts as spanning lines.
bool isLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The line feed is the only control character accepted. Tab, carriage return, U+0085, the byte
// order mark and everything above U+FFFF are refused, so a document that holds one of them
// unescaped gets a fault.
bool isPrintable(char32_t c) {
    return c == '\n' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF);
}

const char* kindName(ParsedNode::Kind kind) {
    switch (kind) {
    case ParsedNode::Kind::Scalar: return "a scalar";
    case ParsedNode::Kind::Sequence: return "a sequence";
    case ParsedNode::Kind::Mapping: return "a mapping";
    }
    return "?";
}

// A key must take the explicit "? " form exactly when a simple key could
// not hold it: when it spans lines or is long.
bool needsExplicitForm(const std::string& key) {
    // Such a key is written as Base64, so the encoded length decides: 69 characters still make a
    // simple key, 70 do not.
    if (!isValidUtf8(key)) {
        const size_t encoded = base64Length(key.size());
        return encoded >= 70 || encoded + 8 > kSimpleKeyLimit;
    }
    // The limit counts bytes, not characters: 65 two-byte characters make 130 bytes and need the
    // explicit form.
    if (key.size() > kSimpleKeyLimit) return true;
    // Dereferencing needs no test, because the validity check above already refused every text
    // that decodeUtf8 would.
    const auto codePoints = decodeUtf8(key);
    for (const char32_t c : *codePoints) {
        if (isLineBreak(c)) return true;
    }
    return false;
}

// Serves one document. It keeps a view of the written bytes and references to the resolver and the
// counters, so all three must outlive it.
class Comparison {
public:
    Comparison(std::string_view written, const Yaml11Resolver& resolver, RoundTripStats& stats)
        : written_(written), writtenCharacters_(decodeUtf8(written)), resolver_(resolver), stats_(stats) {}

    void checkBytes() {
        const auto& codePoints = writtenCharacters_;
        // Without decoded characters none of the tests below can run, so this is the one byte
        // fault reported.
        if (!codePoints) {
            fault("output", "is not valid UTF-8");
            return;
        }
        // The return also protects the call to back() at the end, which needs at least one
        // character.
        if (codePoints->empty()) {
            fault("output", "is empty");
            return;
        }
        // Each of these two faults is reported once per document; repeats would use up the capped
        // fault list and crowd out the comparison that follows.
        bool reportedUnprintable = false;
        bool reportedTrailingSpace = false;
        for (size_t i = 0; i < codePoints->size(); ++i) {
            const char32_t c = (*codePoints)[i];
            if (!isPrintable(c) && !reportedUnprintable) {
                reportedUnprintable = true;
                fault("output", "holds the unprintable character " + describeCodePoint(c));
            }
            // The last character counts as ending a line, and testing for it first keeps the index
            // i + 1 in range.
            const bool endsLine = i + 1 == codePoints->size() || isLineBreak((*codePoints)[i + 1]);
            if (c == ' ' && endsLine && !reportedTrailingSpace) {
                reportedTrailingSpace = true;
                fault("output", "has a line that ends in a space");
            }
        }
        if (!isLineBreak(codePoints->back())) fault("output", "does not end with a line break");
    }

    // The expected kind picks the comparison, and that comparison then checks the kind actually
    // read. Numbers are held as text, so their spelling is compared and not their value.
    void compareNode(const Node& expected, const ParsedNode& actual, const std::string& path) {
        switch (expected.kind()) {
        case Node::Kind::Text: compareText(expected.textValue(), actual, path); break;
        case Node::Kind::Boolean: compareBoolean(expected.booleanValue(), actual, path); break;
        case Node::Kind::Number: compareNumber(expected.textValue(), actual, path); break;
        case Node::Kind::List: compareList(expected, actual, path); break;
        case Node::Kind::Mapping: compareMapping(expected, actual, path); break;
        }
    }

    void fault(const std::string& path, const std::string& what) {
        if (faults_.size() < kMaxFaults) faults_.push_back(path + ": " + what);
    }

    std::vector<std::string> takeFaults() { return std::move(faults_); }

private:
    // appendUtf8 aborts on a value that is no Unicode scalar. The characters passed here come from
    // the strict decoder, which lets none through.
    static std::string describeCodePoint(char32_t c) {
        std::string text;
        appendUtf8(text, c);
        return describeText(text);
    }

    // On false the fault is already recorded, and the caller must not go on to use the node as
    // that kind.
    bool expectKind(const ParsedNode& actual, ParsedNode::Kind kind, const std::string& path) {
        if (actual.kind == kind) return true;
        fault(path, std::string("expected ") + kindName(kind) + ", read " + kindName(actual.kind));
        return false;
    }

    // Called from compareText alone, so the style counters cover text values and keys but not
    // booleans or numbers.
    void countStyle(const ParsedNode& actual) {
        switch (actual.style) {
        case ScalarStyle::Plain: ++stats_.plain; break;
        case ScalarStyle::SingleQuoted: ++stats_.singleQuoted; break;
        case ScalarStyle::DoubleQuoted: ++stats_.doubleQuoted; break;
        case ScalarStyle::Literal: ++stats_.literal; break;
        case ScalarStyle::Folded: break;
        }
        // A literal block covers several lines by nature, so it says nothing about folding.
        if (actual.style != ScalarStyle::Literal && actual.endLine > actual.line) ++stats_.foldedLines;
    }

    // Used for values and for mapping keys. The checks go from coarse to fine: kind, style, binary
    // form, tag, value, and last whether a plain text would be typed by YAML 1.1.
    void compareText(const std::string& expected, const ParsedNode& actual, const std::string& path) {
        if (!expectKind(actual, ParsedNode::Kind::Scalar, path)) return;
        countStyle(actual);
        if (actual.style == ScalarStyle::Folded) fault(path, "written as a folded block");
        // Bytes that are not UTF-8 can only come back through Base64, so the tag is required and
        // the decoded bytes are compared. The plain-scalar check does not apply to them.
        if (!isValidUtf8(expected)) {
            ++stats_.binary;
            if (actual.tag != kBinaryTag) {
                fault(path, "text that is not UTF-8 read back without the binary tag, as " + describeText(actual.value));
                return;
            }
            const auto decoded = decodeBase64(actual.value);
            if (!decoded) {
                fault(path, "binary value is no canonical Base64: " + describeText(actual.value));
            } else if (*decoded != expected) {
                fault(path, "binary value decodes to " + describeText(*decoded) + ", wrote " + describeText(expected));
            }
            return;
        }
        // An unexpected tag does not end the comparison, so a wrong value is still reported beside
        // it.
        if (actual.tag) fault(path, "text " + describeText(expected) + " read back with the tag " + *actual.tag);
        if (actual.value != expected) {
            fault(path, "wrote " + describeText(expected) + ", read back " + describeText(actual.value));
            return;
        }
        // Implicit typing applies to plain scalars only; quotes or a block style already make the
        // value a string.
        if (actual.style != ScalarStyle::Plain) return;
        const std::string_view tag = resolver_.resolvePlain(actual.value);
        if (tag == kStringTag) return;
        // Only the presence of a reason matters here. "1.0e+999" resolves to a float but has one
        // and is counted; "yes" resolves to a boolean, has none and becomes a fault.
        if (explainDeliberatePlain(actual.value, tag)) {
            ++stats_.deliberatePlain;
            return;
        }
        fault(path, "text " + describeText(expected) + " written plain, which YAML 1.1 reads as " + std::string(tag));
    }

    void compareBoolean(bool expected, const ParsedNode& actual, const std::string& path) {
        if (!expectKind(actual, ParsedNode::Kind::Scalar, path)) return;
        ++stats_.booleans;
        const char* want = expected ? "true" : "false";
        if (actual.style != ScalarStyle::Plain || actual.tag || actual.value != want) {
            fault(path, std::string("boolean ") + want + " read back as " + describeText(actual.value) +
                            (actual.style != ScalarStyle::Plain ? " (not plain)" : "") +
                            (actual.tag ? " with tag " + *actual.tag : ""));
        }
    }

    // A number must come back as a plain scalar that YAML 1.1 reads as an
    // integer or a float, with its very digits.
    void compareNumber(const std::string& expected, const ParsedNode& actual, const std::string& path) {
        if (!expectKind(actual, ParsedNode::Kind::Scalar, path)) return;
        // The resolver has the last word on the spelling: "1e5" is a fault even when it comes back
        // unchanged, because the float rule asks for a dot and the text resolves to a string.
        const bool isNumber = actual.style == ScalarStyle::Plain && !actual.tag && actual.value == expected &&
                              resolver_.resolvePlain(actual.value) != kStringTag;
        if (!isNumber) {
            fault(path, "number " + expected + " read back as " + describeText(actual.value) +
                            (actual.style != ScalarStyle::Plain ? " (not plain)" : "") +
                            (actual.tag ? " with tag " + *actual.tag : ""));
        }
    }

    void compareList(const Node& expected, const ParsedNode& actual, const std::string& path) {
        if (!expectKind(actual, ParsedNode::Kind::Sequence, path)) return;
        if (actual.tag) fault(path, "sequence read back with the tag " + *actual.tag);
        const auto& items = expected.items();
        // Items are paired by index, so with different lengths one lost item would shift all later
        // ones and bury the cause in follow-on faults.
        if (items.size() != actual.items.size()) {
            fault(path, "wrote " + std::to_string(items.size()) + " items, read back " +
                            std::to_string(actual.items.size()));
            return;
        }
        for (size_t i = 0; i < items.size(); ++i) compareNode(items[i], actual.items[i], path + "[" + std::to_string(i) + "]");
    }

    // libyaml counts its offsets in characters, not bytes.
    bool isExplicitKey(const ParsedNode& key) const {
        // The offset indexes the decoded characters, so without them the answer is false.
        if (!writtenCharacters_ || key.offset > writtenCharacters_->size()) return false;
        const auto& characters = *writtenCharacters_;
        // Walks back over spaces to a question mark. For "? abc" the key starts at 2, the walk
        // stops at 1 and finds the mark at 0. A line break ends the walk, so the line before is
        // not looked at.
        size_t at = key.offset;
        while (at > 0 && characters[at - 1] == ' ') --at;
        return at > 0 && characters[at - 1] == '?';
    }

    // The key bytes as a reader of the file gets them back.
    static std::string readKey(const ParsedNode& key) {
        if (key.tag == kBinaryTag) {
            // When decoding fails the raw value serves as the key, and the lookup in
            // compareMapping works with that.
            if (auto decoded = decodeBase64(key.value)) return *decoded;
        }
        return key.value;
    }

    void compareMapping(const Node& expected, const ParsedNode& actual, const std::string& path) {
        if (!expectKind(actual, ParsedNode::Kind::Mapping, path)) return;
        if (actual.tag) fault(path, "mapping read back with the tag " + *actual.tag);
        // Keys are looked up, not paired by position, so a changed key order is no fault. Of two
        // equal keys emplace keeps the first. The pointers borrow from expected.
        std::map<std::string, const Node*> expectedValues;
        for (const auto& [key, value] : expected.pairs()) expectedValues.emplace(key, &value);

        std::set<std::string> seen;
        for (size_t i = 0; i < actual.keys.size(); ++i) {
            const ParsedNode& keyNode = actual.keys[i];
            // The two vectors run in parallel: the value of keys[i] is items[i].
            const ParsedNode& valueNode = actual.items[i];
            if (!expectKind(keyNode, ParsedNode::Kind::Scalar, path + " key")) continue;
            const std::string key = readKey(keyNode);
            const std::string keyPath = path + "/" + describeText(key);
            const auto found = expectedValues.find(key);
            if (found == expectedValues.end()) {
                fault(keyPath, "key read back that was never written");
                continue;
            }
            // Keys enter seen only after they were found among the expected ones. A repeated key
            // is reported and its second value is not compared.
            if (!seen.insert(key).second) {
                fault(keyPath, "key read back twice");
                continue;
            }
            // The lookup has already matched the key, so this call is there for the rest: its tag,
            // its style and whether a plain key would be typed by YAML 1.1.
            compareText(key, keyNode, keyPath + " (key)");
            const bool explicitForm = isExplicitKey(keyNode);
            if (explicitForm) ++stats_.explicitKeys;
            // Wrong in either direction: "? a" is a fault because a simple key would do, and so is
            // a key of 129 bytes without the question mark.
            if (explicitForm != needsExplicitForm(key)) {
                fault(keyPath, explicitForm ? "key written in the explicit form, a simple key would hold it"
                                            : "key written as a simple key, it needs the explicit form");
            }
            compareNode(*found->second, valueNode, keyPath);
        }
        // The loop above starts from what was read and cannot notice a key that is absent, so the
        // written keys are walked as well.
        for (const auto& [key, value] : expected.pairs()) {
            if (!seen.count(key)) fault(path + "/" + describeText(key), "key missing from what was read back");
        }
    }

    std::string_view written_;
    // Decoded once for checkBytes and isExplicitKey; empty when the written bytes are not valid
    // UTF-8.
    std::optional<std::vector<char32_t>> writtenCharacters_;
    const Yaml11Resolver& resolver_;
    RoundTripStats& stats_;
    std::vector<std::string> faults_;
};

}  // namespace

// Sums field by field, so a new counter must be added here too or its totals stay at zero.
void RoundTripStats::add(const RoundTripStats& other) {
    documents += other.documents;
    plain += other.plain;
    singleQuoted += other.singleQuoted;
    doubleQuoted += other.doubleQuoted;
    literal += other.literal;
    binary += other.binary;
    foldedLines += other.foldedLines;
    explicitKeys += other.explicitKeys;
    booleans += other.booleans;
    deliberatePlain += other.deliberatePlain;
}

std::vector<std::string> checkRoundTrip(const Node& tree, std::string_view written, const Yaml11Resolver& resolver,
                                        RoundTripStats& stats) {
    // Counted before any check, so documents that fail are included.
    ++stats.documents;
    Comparison comparison(written, resolver, stats);
    comparison.checkBytes();
    const ParsedStream stream = readYamlStream(written);
    // The root is dereferenced only when the parser reported no error. Byte faults found earlier
    // stay in the list either way.
    if (stream.error) {
        comparison.fault("document", *stream.error);
    } else {
        if (stream.explicitDocumentStart) comparison.fault("document", "has a directive or a start marker");
        if (stream.explicitDocumentEnd) comparison.fault("document", "has an end marker");
        comparison.compareNode(tree, *stream.root, "top");
    }
    return comparison.takeFaults();
}

// The faults come first, one indented line each, and the document follows even when the list is
// empty.
std::string describeRoundTripFailure(const std::vector<std::string>& faults, std::string_view written) {
    std::string message;
    for (const auto& fault : faults) message += "  " + fault + "\n";
    message += "  written:\n" + describeDocument(written);
    return message;
}

}  // namespace compose::yaml::roundtrip
