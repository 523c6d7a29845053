#pragma once

#include <optional>
#include <string_view>

namespace compose::yaml::roundtrip {

// The writer's type check is narrower than YAML 1.1 in a few deliberate
// places, and leaves these texts plain although a YAML 1.1 loader types them:
//   - "<<" and "=", the merge and value keys of YAML 1.1;
//   - timestamp-shaped texts that are no timestamp to the writer: a "T" time
//     without zone, a zone after blanks or without minutes, a date or time
//     field out of range (2023-02-29, 24:00:00);
//   - numbers out of range: a float or decimal integer beyond double
//     precision, a hexadecimal or binary integer beyond 64 bits;
//   - number shapes a loader cannot convert: a prefix with only underscores
//     after it ("0x_"), a leading-dot fraction with a stray underscore (".5_").
// Returns which of these the text is, given the tag the YAML 1.1 resolver
// gave it; nullopt means the writer has no reason to leave it plain.
std::optional<std::string_view> explainDeliberatePlain(std::string_view text, std::string_view yaml11Tag);

}  // namespace compose::yaml::roundtrip
