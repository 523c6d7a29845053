#include "docker/json_quick_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docker {
namespace {

// Writes down every event with the path it came with.
class RecordingVisitor : public JSONVisitor {
public:
    std::vector<std::string> events;

    void onKey(const JSONPath& path) override { record("key", path, path.back().Key); }
    void onOpen(const JSONPath& path, bool isObject) override { record("open", path, isObject ? "{" : "["); }
    void onClose(const JSONPath& path, bool isObject) override { record("close", path, isObject ? "}" : "]"); }
    void onText(const JSONPath& path, std::string& text) override { record("text", path, text); }
    void onBoolean(const JSONPath& path, bool value) override { record("boolean", path, value ? "true" : "false"); }
    void onInteger(const JSONPath& path, std::int64_t value) override { record("integer", path, std::to_string(value)); }

private:
    void record(const char* kind, const JSONPath& path, const std::string& value) {
        std::string where;
        for (const JSONFrame& frame : path) where += (frame.IsObject ? "{" : "[") + frame.Key + "/";
        events.push_back(std::string(kind) + " " + where + " " + value);
    }
};

// What the quick reader reads must come out exactly as the full parser
// reports it; what it leaves must be the full parser's to read or refuse.
void expectLikeTheFullParser(const std::string& text, bool readsItself) {
    RecordingVisitor quick;
    const bool read = readJSONQuickly(text, quick);
    RecordingVisitor full;
    const std::optional<std::string> error = visitJSON(text, full);
    EXPECT_EQ(read, readsItself) << text;
    if (!read) return;
    EXPECT_EQ(error, std::nullopt) << text;
    EXPECT_EQ(quick.events, full.events) << text;
}

TEST(ReadJSONQuickly, ReadsWhatDockerPrintsAsTheFullParserDoes) {
    const char* cases[] = {
        R"({"Hostname":"db01","Tty":false,"OpenStdin":true,"Cmd":["postgres","-c","x=1"],"Image":null})",
        R"({"a":{"b":[{"c":[]},{}],"d":{}},"e":[[],[[1]]]})",
        R"([-0,0,7,-7,123456789012345678,-123456789012345678])",
        R"(["\"\\\/\b\f\n\r\t","\u003cb\u003e &amp; \u00e9","\ud83d\ude00","\u0000","Grüße, 世界 😀"])",
        " \t\r\n{ \"a\" : [ 1 , true , null ] } \n",
        R"("a lone text")",
        "null",
        "{}",
        "[]",
        R"({"a":1,"a":2})",
    };
    for (const char* text : cases) expectLikeTheFullParser(text, true);
}

TEST(ReadJSONQuickly, LeavesTheRestToTheFullParser) {
    const char* cases[] = {
        // JSON it does not read itself.
        "[1.5]", "[1e3]", "[1E3]", "[-2.0e-3]", "[1234567890123456789]", "[18446744073709551616]",
        "\xEF\xBB\xBF{}",
        // Not JSON.
        "", " ", "[", "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{a:1}", "[01]", "[-]", "[+1]",
        "[tru]", "[truex]", "[nul]", "{} {}", "[1] x", "\"open", "\"a\\x\"", "\"\\u12\"", "\"\\ud800\"",
        "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"raw\ttab\"", "\"raw\nline\"", "\"\xFF\"", "\"\xC3\"",
        "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xC0\xAF\"", "[}", "{]",
    };
    for (const char* text : cases) expectLikeTheFullParser(text, false);
}

// The containers are kept on a list, not on the call stack: nesting as deep
// as a hostile docker makes it costs no crash.
TEST(ReadJSONQuickly, NestsWithoutRecursion) {
    struct CountingVisitor : JSONVisitor {
        std::size_t opened = 0;
        std::size_t closed = 0;
        void onOpen(const JSONPath&, bool) override { ++opened; }
        void onClose(const JSONPath&, bool) override { ++closed; }
    } visitor;
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(readJSONQuickly(deep, visitor));
    EXPECT_EQ(visitor.opened, 200000u);
    EXPECT_EQ(visitor.closed, 200000u);
}

}  // namespace
}  // namespace docker
