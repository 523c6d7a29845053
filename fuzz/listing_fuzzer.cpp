// Feeds arbitrary `docker ps` output to the listing, with every container's
// inspection the same valid text, and checks the records against the lines:
// one record or one skip warning per line, in line order; ID, name and image
// are non-empty pieces of their line, in that order, holding no white space.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docker/listing.h"
#include "fuzz_input.h"
#include "replayed_docker.h"

namespace {

// Runs the listing on the input as `ps` output, then cuts the same bytes into lines independently
// and walks lines, records and warnings side by side. Each line must use up either the next
// warning or the next record, so a lost, extra or reordered result shows up as a mismatch. Within
// a record, one offset moves through the line from field to field, which ties the fields to their
// order.
constexpr std::string_view kInspection = R"(["A=1"] {"net":{}} [] {} always)";

// UTF-8 of every character with the White_Space property. None of them can be
// part of a longer sequence, so finding the bytes means finding the character.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool holdsWhiteSpace(std::string_view text) {
    for (std::string_view space : kWhiteSpace) {
        if (text.find(space) != std::string_view::npos) return true;
    }
    return false;
}

// `from` is where the search starts and, on return, the end of the match, so calls must follow the
// order of the fields. In "a1 a1 img" the ID matches at 0 and the name at 3, not at 0 again.
// Taking the earliest match leaves the most room for later fields.
void checkField(const std::string& what, const std::string& field, std::string_view line, std::size_t& from) {
    if (field.empty() || holdsWhiteSpace(field)) fuzzing::failWith(what + " " + fuzzing::showBytes(field) + " is empty or holds white space");
    const std::size_t found = line.find(field, from);
    if (found == std::string_view::npos) {
        fuzzing::failWith(what + " " + fuzzing::showBytes(field) + " is not next in its line " + fuzzing::showBytes(line));
    }
    from = found + field.size();
}

// The views point into `output`, whose text must outlive them. "a\r\n\nb" gives "a", "" and "b"; a
// final newline adds no empty line, and empty output gives none.
std::vector<std::string_view> cutLines(std::string_view output) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const std::size_t newline = output.find('\n');
        std::string_view line = output.substr(0, newline);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Without this stop, `npos + 1` would wrap to 0, remove nothing and loop forever.
        if (newline == std::string_view::npos) break;
        output.remove_prefix(newline + 1);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string psOutput(reinterpret_cast<const char*>(data), size);
    // With no inspection texts listed, each ID falls back to the same one.
    fuzzing::ReplayedDocker docker(psOutput, {}, std::string(kInspection));
    std::vector<std::string> warnings;
    const docker::ListResult listed =
        docker::listContainers(docker.runner(), [&](const std::string& warning) { warnings.push_back(warning); });
    if (listed.error) fuzzing::failWith("listing failed: " + *listed.error);

    const std::vector<std::string_view> lines = cutLines(psOutput);
    if (listed.containers.size() + warnings.size() != lines.size()) {
        fuzzing::failWith(std::to_string(lines.size()) + " lines gave " + std::to_string(listed.containers.size()) +
                          " records and " + std::to_string(warnings.size()) + " warnings");
    }
    std::size_t nextRecord = 0;
    std::size_t nextWarning = 0;
    for (std::string_view line : lines) {
        const std::string skipped = "Warning: Skipping incomplete line: " + std::string(line);
        // The warning must quote the line exactly. Identical skipped lines use up one warning
        // each.
        if (nextWarning < warnings.size() && warnings[nextWarning] == skipped) {
            ++nextWarning;
            continue;
        }
        // Equal totals don't rule this out: a warning with altered text matches no line, so its
        // line asks for a record too many.
        if (nextRecord == listed.containers.size()) fuzzing::failWith("no record for line " + fuzzing::showBytes(line));
        const docker::Container& container = listed.containers[nextRecord++];
        std::size_t from = 0;
        checkField("ID", container.ID, line, from);
        checkField("name", container.Name, line, from);
        checkField("image", container.Image, line, from);
        // Labels may be empty; otherwise they follow the image, project before namespace.
        for (const std::string* label : {&container.ComposeProject, &container.StackNamespace}) {
            if (holdsWhiteSpace(*label)) fuzzing::failWith("label " + *label + " holds white space");
            if (!label->empty()) checkField("label", *label, line, from);
        }
        const docker::Inspection& inspected = container.Inspected;
        // These values mirror `kInspection` and must change with it.
        if (inspected.Env != std::vector<std::string>{"A=1"} ||
            inspected.Networks != std::vector<docker::NetworkEndpoint>{{"net"}} || inspected.RestartPolicy != "always" ||
            !inspected.Mounts.empty() || !inspected.Ports.empty()) {
            fuzzing::failWith("record of line " + fuzzing::showBytes(line) + " lost its inspection");
        }
    }
    if (nextWarning != warnings.size()) fuzzing::failWith("warning out of line order: " + warnings[nextWarning]);
    return 0;
}
