#pragma once

namespace text {

// An inclusive range of code points.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

}  // namespace text
