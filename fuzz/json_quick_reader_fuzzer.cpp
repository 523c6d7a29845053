// Arbitrary bytes as one JSON value, read by the quick reader and by the full
// parser. What the quick reader reads must come out as the same events with
// the same paths; what it leaves must be JSON it does not read itself (a
// fraction, an exponent, an integer of 19 digits or more, a byte-order mark,
// a NUL byte, where the full parser takes the text to end) or no JSON at all.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docker/json_quick_reader.h"
#include "fuzz_input.h"

namespace {

class RecordingVisitor : public docker::JSONVisitor {
public:
    std::vector<std::string> events;

    void onKey(const docker::JSONPath& path) override { record('k', path, path.back().Key); }
    void onOpen(const docker::JSONPath& path, bool isObject) override { record('o', path, isObject ? "{" : "["); }
    void onClose(const docker::JSONPath& path, bool isObject) override { record('c', path, isObject ? "}" : "]"); }
    void onText(const docker::JSONPath& path, std::string& text) override { record('t', path, text); }
    void onBoolean(const docker::JSONPath& path, bool value) override { record('b', path, value ? "1" : "0"); }
    void onInteger(const docker::JSONPath& path, std::int64_t value) override {
        record('i', path, std::to_string(value));
    }

private:
    // The depth and the innermost key stand for the path; the keys further
    // out were checked by the events that opened them.
    void record(char kind, const docker::JSONPath& path, const std::string& value) {
        std::string event(1, kind);
        event += std::to_string(path.size());
        if (!path.empty()) event += (path.back().IsObject ? "{" : "[") + path.back().Key;
        event += '\0';
        event += value;
        events.push_back(std::move(event));
    }
};

// Whether a number the quick reader leaves to the full parser stands outside
// the texts: a fraction, an exponent or 19 digits or more.
bool holdsANumberLeftToTheParser(std::string_view text) {
    bool insideText = false;
    std::size_t digits = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (insideText) {
            if (c == '\\') ++at;
            else if (c == '"') insideText = false;
            continue;
        }
        if (c == '"') {
            insideText = true;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits >= 19) return true;
        } else {
            if (digits > 0 && (c == '.' || c == 'e' || c == 'E')) return true;
            digits = 0;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RecordingVisitor quick;
    const bool read = docker::readJSONQuickly(text, quick);
    RecordingVisitor full;
    const bool isJSON = !docker::visitJSON(text, full).has_value();
    if (read) {
        if (!isJSON) fuzzing::failWith("the quick reader read what the full parser refuses: " + fuzzing::showBytes(text));
        if (quick.events != full.events) fuzzing::failWith("events differ for " + fuzzing::showBytes(text));
    } else if (isJSON && !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos &&
               !holdsANumberLeftToTheParser(text)) {
        fuzzing::failWith("the quick reader left JSON it reads itself: " + fuzzing::showBytes(text));
    }
    return 0;
}
