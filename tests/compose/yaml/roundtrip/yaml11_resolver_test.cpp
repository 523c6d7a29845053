#include <gtest/gtest.h>

#include <string>

#include "utf8_text.h"
#include "yaml11_resolver.h"

namespace compose::yaml::roundtrip {
namespace {

// What the YAML 1.1 loader makes of a plain scalar, including the shapes
// where it differs from what one might guess (an exponent needs a sign,
// octal needs a leading zero only, "y" stays a string). The PyYAML corpus
// check compares this resolver with the real one on every generated text.
TEST(RoundTripYaml11Resolver, ResolvesLikeThePythonLoader) {
    struct Case {
        std::string text;
        std::string tag;
    };
    const std::string str = "str", boolTag = "bool", intTag = "int", floatTag = "float", nullTag = "null",
                      timestamp = "timestamp";
    const Case cases[] = {
        {"", nullTag},          {"~", nullTag},         {"null", nullTag},      {"NULL", nullTag},
        {"nULL", str},          {"yes", boolTag},       {"Off", boolTag},       {"oFF", str},
        {"y", str},             {"n", str},             {"0", intTag},          {"-0", intTag},
        {"+1", intTag},         {"8080", intTag},       {"08", str},            {"017", intTag},
        {"0_", intTag},         {"1_000", intTag},      {"0b101", intTag},      {"0b_", intTag},
        {"0B101", str},         {"0x1F", intTag},       {"0X1F", str},          {"0x_", intTag},
        {"0o17", str},          {"190:20:30", intTag},  {"22:22", intTag},      {"8080:80", str},
        {"0:30", str},          {"1.5", floatTag},      {"1.", floatTag},       {"1e3", str},
        {"1.0e3", str},         {"1.0e+3", floatTag},   {".5", floatTag},       {"._5", str},
        {".5_", floatTag},      {"+.5", str},           {"1:30.5", floatTag},   {".inf", floatTag},
        {"-.Inf", floatTag},    {".NaN", floatTag},     {"+.nan", str},         {".nAn", str},
        {"2023-10-05", timestamp}, {"2023-1-5", str},   {"2023-02-29", timestamp},
        {"2023-10-05T14:30:00", timestamp},             {"2001-12-14 21:59:43.10 -5", timestamp},
        {"2023-10-05T9:5:7Z", str},                     {"<<", "merge"},        {"=", "value"},
        {"a", str},             {"1 ", str},            {std::string("1\0", 2), str},
    };
    const Yaml11Resolver resolver;
    for (const auto& c : cases) {
        EXPECT_EQ(resolver.resolvePlain(c.text), "tag:yaml.org,2002:" + c.tag) << describeText(c.text);
    }
}

}  // namespace
}  // namespace compose::yaml::roundtrip
