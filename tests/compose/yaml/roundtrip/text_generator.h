#pragma once

#include <string>

#include "prng.h"

namespace compose::yaml::roundtrip {

// Texts chosen to break a YAML writer: reserved words in many cases,
// numbers, times and dates of every shape, indicators, blanks and line
// breaks at the ends and in runs, control and special characters, long word
// lists that fold, bytes that are not UTF-8, and mixtures of all of them.
class TextGenerator {
public:
    explicit TextGenerator(Prng& prng) : prng_(prng) {}

    std::string next();
    // A text for a mapping key: mostly short, sometimes near or past the
    // length at which keys change form, sometimes spanning lines.
    std::string nextKey();
    // A word list longer than a line, with runs of spaces and the odd
    // character that changes its quoting.
    std::string nextLongText() { return foldingText(); }

private:
    std::string atom();
    std::string mixture();
    std::string randomCharacters();
    std::string foldingText();
    std::string multiLine();
    std::string invalidUtf8();
    std::string fragment();

    Prng& prng_;
};

}  // namespace compose::yaml::roundtrip
