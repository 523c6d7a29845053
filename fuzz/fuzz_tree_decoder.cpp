/*
 * Grows a tree by recursive descent over one shared cursor, so each byte's meaning depends on
 * everything read before it. The entry point wraps the buffer in a ByteSource and decodes the root
 * at depth 0; lists and mappings recurse, while texts and mapping keys go through decodeText.
 * Reads past the end yield zeros, which decode to an empty text, so short input still completes
 * the tree.
 */
#include "fuzz_tree_decoder.h"

#include <array>
#include <string>
#include <string_view>

namespace compose::yaml::fuzz {

namespace {

using namespace std::string_view_literals;

constexpr int kMaxDepth = 6;
// "x " this many times is wider than a line and longer than a simple key.
constexpr int kMaxRepeats = 72;

// Pieces that sit on the edges of the writer's rules; the raw and code-point
// modes reach everything else.
constexpr std::array kTokens = {
    ""sv,       " "sv,       "  "sv,      "\t"sv,      "\n"sv,      "\r"sv,        "\r\n"sv,     "\xC2\x85"sv,
    "\xE2\x80\xA8"sv, "\xE2\x80\xA9"sv, "\xEF\xBB\xBF"sv, "\xF0\x9F\x98\x80"sv, "\x7F"sv, "\xC2\x80"sv,
    "\xFF"sv,   "\xC3"sv,    "\xED\xA0\x80"sv, "-"sv,  "?"sv,       ":"sv,         "#"sv,        ","sv,
    "["sv,      "]"sv,       "{"sv,       "}"sv,       "&"sv,       "*"sv,         "!"sv,        "|"sv,
    ">"sv,      "%"sv,       "@"sv,       "`"sv,       "'"sv,       "\""sv,        "\\"sv,       "---"sv,
    "..."sv,    "- "sv,      ": "sv,      " #"sv,      "yes"sv,     "No"sv,        "off"sv,      "y"sv,
    "null"sv,   "~"sv,       "true"sv,    "<<"sv,      "="sv,       ".inf"sv,      "-.Inf"sv,    ".NaN"sv,
    "0"sv,      "08"sv,      "8080"sv,    "1_000"sv,   "1e3"sv,     "1.5"sv,       ".5"sv,       "0x1F"sv,
    "0o17"sv,   "0b101"sv,   "0b+1"sv,    "12:30"sv,   "190:20:30"sv, "8080:80"sv, "2023-10-05"sv,
    "2023-10-05T14:30:00Z"sv, "2023-1-5 9:5:7"sv, "T"sv, "Z"sv,    "+"sv,         "."sv,        "_"sv,
    "word"sv,   "alpha beta"sv, "é"sv,    "中"sv,      "\xC2\xA0"sv, "x"sv,        "1"sv,        "a"sv,
};

// Borrows the buffer without copying it, so the buffer must outlive the source.
class ByteSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

    // Returns fewer bytes than asked when the input runs short. The subtraction can't wrap because
    // at_ never exceeds size_.
    std::string take(std::size_t count) {
        const std::size_t available = size_ - at_;
        if (count > available) count = available;
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Does no validity check, so surrogates are encoded as three bytes like their neighbours. For
// example, 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The modulo keeps the index in range; resizing or reordering the table changes what existing
// inputs decode to.
std::string_view token(ByteSource& in) { return kTokens[in.next() % kTokens.size()]; }

std::string decodeText(ByteSource& in) {
    std::string text;
    const std::uint8_t mode = in.next();
    switch (mode % 4) {
    // One length byte, then up to 255 raw bytes, which may include NUL or invalid UTF-8.
    case 0: return in.take(in.next());
    case 1: {
        const int count = in.next() % 16;
        for (int i = 0; i < count; ++i) text += token(in);
        return text;
    }
    case 2: {
        const int count = in.next() % 32;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t high = in.next();
            const std::uint8_t low = in.next();
            switch (high % 4) {
            case 0: text += static_cast<char>(0x20 + low % 95); break;
            case 1: appendUtf8(text, low); break;                                 // C0, C1 and Latin-1
            // high both selects the case and forms the upper byte, so only values leaving 2 modulo
            // 4 get here: 0xDA gives U+DA00 to U+DAFF.
            case 2: appendUtf8(text, static_cast<char32_t>(high) << 8 | low); break;  // BMP, surrogates too
            default: appendUtf8(text, 0x10000 + (static_cast<char32_t>(high) << 8 | low)); break;
            }
        }
        return text;
    }
    default: {
        // Long texts, to reach folding at the line width and the length
        // limit of simple keys; a few lines' worth is enough for both, and
        // every further character is only time spent per input.
        const std::string_view piece = token(in);
        // Bit 4 is independent of the two bits that chose the mode: 0x03 gives one space, 0x13
        // two.
        const std::string_view gap = (mode & 0x10) ? "  "sv : " "sv;
        // At most 71 repeats; zero leaves just the closing token.
        const int count = in.next() % kMaxRepeats;
        for (int i = 0; i < count; ++i) {
            text += piece;
            text += gap;
        }
        text += token(in);
        return text;
    }
    }
}

Node decodeNode(ByteSource& in, int depth) {
    // The low three bits give the kind and the rest the child count, 0 to 5: 0x1D is kind 5 with
    // three children. Booleans use the top bit instead, so 0x84 is true and 0x04 false.
    const std::uint8_t choice = in.next();
    int kind = choice % 8;
    // Bounds recursion: containers exist only at depths 0 to 5, and deeper ones become texts.
    if (depth >= kMaxDepth && (kind == 5 || kind == 6)) kind = 0;
    const int count = (choice >> 3) % 6;
    switch (kind) {
    case 4: return Node::boolean((choice & 0x80) != 0);
    case 5: {
        Node list = Node::list();
        for (int i = 0; i < count; ++i) list.append(decodeNode(in, depth + 1));
        return list;
    }
    case 6: {
        Node mapping = Node::mapping();
        for (int i = 0; i < count; ++i) {
            // Decoded in its own statement because argument evaluation order is unspecified;
            // inside the call, key and value could swap bytes between compilers.
            std::string key = decodeText(in);
            mapping.set(key, decodeNode(in, depth + 1));
        }
        return mapping;
    }
    default: return Node::text(decodeText(in));
    }
}

}  // namespace

// Bytes left over once the root is complete are ignored.
Node decodeFuzzTree(const std::uint8_t* data, std::size_t size) {
    ByteSource in(data, size);
    return decodeNode(in, 0);
}

}  // namespace compose::yaml::fuzz
