#include "docker/json_quick_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/utf8.h"

namespace docker {
namespace {

// Bytes that end a run of plain text characters: the quote, the backslash,
// control characters and the first byte of any multi-byte sequence.
constexpr std::array<bool, 256> textStops = [] {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 0x20; ++c) stops[c] = true;
    for (int c = 0x80; c < 0x100; ++c) stops[c] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}();

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Walks the value with an explicit stack of containers (the path), so the
// depth costs no recursion. Events go out with the same path the full
// parser's adapter gives them.
class QuickReader {
public:
    QuickReader(std::string_view text, JSONVisitor& visitor) : text_(text), visitor_(visitor) {}

    bool read() {
        skipBlanks();
        while (true) {
            const Step step = readValueStart();
            if (step == Step::Failed) return false;
            if (step == Step::Opened) continue;
            // After a whole value: the next one, the end of its container,
            // or the end of the text.
            while (true) {
                skipBlanks();
                if (path_.empty()) return at_ == text_.size();
                if (at_ == text_.size()) return false;
                const bool isObject = path_.back().IsObject;
                if (text_[at_] == ',') {
                    ++at_;
                    skipBlanks();
                    if (isObject && !readKey()) return false;
                    break;
                }
                if (text_[at_] != (isObject ? '}' : ']')) return false;
                ++at_;
                close();
            }
        }
    }

private:
    enum class Step { Failed, Whole, Opened };

    // A scalar or an empty container whole; or a container opened, its
    // first value (after an object's first key) next.
    Step readValueStart() {
        if (at_ == text_.size()) return Step::Failed;
        const char c = text_[at_];
        if (c == '{' || c == '[') {
            const bool isObject = c == '{';
            ++at_;
            visitor_.onOpen(path_, isObject);
            path_.push_back({isObject, {}});
            skipBlanks();
            if (at_ < text_.size() && text_[at_] == (isObject ? '}' : ']')) {
                ++at_;
                close();
                return Step::Whole;
            }
            if (isObject && !readKey()) return Step::Failed;
            return Step::Opened;
        }
        bool read = false;
        if (c == '"') {
            read = readText(textBuffer_);
            if (read) visitor_.onText(path_, textBuffer_);
        } else if (c == 't' || c == 'f') {
            const bool value = c == 't';
            read = readWord(value ? "true" : "false");
            if (read) visitor_.onBoolean(path_, value);
        } else if (c == 'n') {
            read = readWord("null");
        } else {
            read = readInteger();
        }
        return read ? Step::Whole : Step::Failed;
    }

    void skipBlanks() {
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
    }

    void close() {
        const bool isObject = path_.back().IsObject;
        path_.pop_back();
        visitor_.onClose(path_, isObject);
    }

    // A member's key and its colon; its value follows.
    bool readKey() {
        if (at_ == text_.size() || text_[at_] != '"' || !readText(path_.back().Key)) return false;
        skipBlanks();
        if (at_ == text_.size() || text_[at_] != ':') return false;
        ++at_;
        skipBlanks();
        visitor_.onKey(path_);
        return true;
    }

    bool readWord(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // Up to 18 digits always fit; longer numbers, fractions and exponents
    // are the full parser's.
    bool readInteger() {
        const bool negative = text_[at_] == '-';
        if (negative) ++at_;
        const std::size_t digitsStart = at_;
        std::int64_t value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            if (at_ - digitsStart == 18) return false;
            value = value * 10 + (text_[at_] - '0');
            ++at_;
        }
        const std::size_t digits = at_ - digitsStart;
        if (digits == 0 || (digits > 1 && text_[digitsStart] == '0')) return false;
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
        visitor_.onInteger(path_, negative ? -value : value);
        return true;
    }

    // At the opening quote; leaves the decoded text in out.
    bool readText(std::string& out) {
        out.clear();
        ++at_;
        while (true) {
            const std::size_t runStart = at_;
            while (at_ < text_.size() && !textStops[static_cast<unsigned char>(text_[at_])]) ++at_;
            out.append(text_, runStart, at_ - runStart);
            if (at_ == text_.size()) return false;
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '"') {
                ++at_;
                return true;
            }
            if (byte == '\\') {
                if (!readEscape(out)) return false;
            } else if (byte >= 0x80) {
                // Copied as it stands, once it is well-formed UTF-8.
                const text::DecodedCharacter character = text::decodeCharacter(text_, at_);
                if (character.length == 0) return false;
                out.append(text_, at_, character.length);
                at_ += character.length;
            } else {
                return false;  // a raw control character
            }
        }
    }

    bool readEscape(std::string& out) {
        if (text_.size() - at_ < 2) return false;
        const char kind = text_[at_ + 1];
        at_ += 2;
        switch (kind) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        char32_t unit = 0;
        if (!readHexUnit(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must be followed by its low one.
            char32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") return false;
            at_ += 2;
            if (!readHexUnit(low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        text::appendUtf8(out, unit);
        return true;
    }

    bool readHexUnit(char32_t& unit) {
        if (text_.size() - at_ < 4) return false;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = hexValue(text_[at_ + i]);
            if (digit < 0) return false;
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        at_ += 4;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    JSONVisitor& visitor_;
    JSONPath path_;
    std::string textBuffer_;
};

}  // namespace

bool readJSONQuickly(std::string_view text, JSONVisitor& visitor) { return QuickReader(text, visitor).read(); }

}  // namespace docker
