#include "utf8_text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cuchar>
#include <cwchar>

#include <locale.h>

namespace compose::yaml::roundtrip {

namespace {

// The C library's own UTF-8 conversion, a method of its own beside the
// writer's hand-written decoder. It runs under a UTF-8 locale held for the
// length of one call, so the program's own locale stays as it is.
class Utf8Conversion {
public:
    Utf8Conversion() : previous_(uselocale(utf8Locale())) {}
    ~Utf8Conversion() { uselocale(previous_); }
    Utf8Conversion(const Utf8Conversion&) = delete;
    Utf8Conversion& operator=(const Utf8Conversion&) = delete;

private:
    static locale_t utf8Locale() {
        static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0)) {
            std::fputs("the C.UTF-8 locale is missing; the UTF-8 oracle needs it\n", stderr);
            std::abort();
        }
        return locale;
    }

    locale_t previous_;
};

// Length of the sequence that starts at bytes[at] and the code point it
// holds, or 0 when the bytes there are no valid UTF-8. Call it while a
// Utf8Conversion is alive.
size_t decodeOne(std::string_view bytes, size_t at, char32_t& codePoint) {
    std::mbstate_t state{};
    const size_t length = std::mbrtoc32(&codePoint, bytes.data() + at, bytes.size() - at, &state);
    if (length == 0) return 1;  // U+0000, one byte
    // (size_t)-1: not UTF-8; (size_t)-2: cut short by the end of the bytes.
    if (length > 4) return 0;
    // glibc still decodes the four-byte forms past U+10FFFF (F4 90 80 80 up to
    // F7 BF BF BF), where Unicode ends; it already refuses overlong forms and
    // encoded surrogates.
    if (codePoint > 0x10FFFF) return 0;
    return length;
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

void appendDescribed(std::string& out, std::string_view bytes, bool keepLineFeeds) {
    const Utf8Conversion conversion;
    size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const size_t length = decodeOne(bytes, at, codePoint);
        if (length == 0) {
            appendEscape(out, "\\x%02X", static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        at += length;
        if (codePoint == '\n') {
            out += keepLineFeeds ? "\\n\n" : "\\n";
        } else if (codePoint == '\\') {
            out += "\\\\";
        } else if (codePoint >= 0x20 && codePoint < 0x7F) {
            out += static_cast<char>(codePoint);
        } else if (codePoint <= 0xFFFF) {
            appendEscape(out, "\\u%04X", static_cast<unsigned>(codePoint));
        } else {
            appendEscape(out, "\\U%08X", static_cast<unsigned>(codePoint));
        }
    }
}

}  // namespace

std::optional<std::vector<char32_t>> decodeUtf8(std::string_view bytes) {
    const Utf8Conversion conversion;
    std::vector<char32_t> codePoints;
    codePoints.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const size_t length = decodeOne(bytes, at, codePoint);
        if (length == 0) return std::nullopt;
        codePoints.push_back(codePoint);
        at += length;
    }
    return codePoints;
}

bool isValidUtf8(std::string_view bytes) {
    const Utf8Conversion conversion;
    size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const size_t length = decodeOne(bytes, at, codePoint);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    const Utf8Conversion conversion;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    const size_t length = std::c32rtomb(bytes, codePoint, &state);
    if (length == static_cast<size_t>(-1)) {
        std::fprintf(stderr, "no UTF-8 form for U+%04X\n", static_cast<unsigned>(codePoint));
        std::abort();
    }
    out.append(bytes, length);
}

std::string describeText(std::string_view bytes) {
    std::string out = "\"";
    appendDescribed(out, bytes, false);
    out += '"';
    return out;
}

std::string describeDocument(std::string_view bytes) {
    std::string described;
    appendDescribed(described, bytes, true);
    std::string out;
    size_t lineStart = 0;
    while (lineStart < described.size()) {
        size_t lineEnd = described.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = described.size();
        out += "    |";
        out.append(described, lineStart, lineEnd - lineStart);
        out += '\n';
        lineStart = lineEnd + 1;
    }
    if (!bytes.empty() && bytes.back() != '\n') out += "    (no line feed at the end)\n";
    return out;
}

}  // namespace compose::yaml::roundtrip
