#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pinned_templates.h"

namespace e2e {

using test_support::pinned::batchInspectionTemplate;
using test_support::pinned::imageInspectionTemplate;
using test_support::pinned::inspectionTemplate;
using test_support::pinned::labelIndexListingTemplate;
using test_support::pinned::listingTemplate;

inline constexpr std::string_view usageText =
    "  -o string\n"
    "    \tSpecify the output file for the YAML. (default \"docker-compose.yml\")\n"
    "  -s string\n"
    "    \tSpecify the stack or project name to export.\n";

std::string usageFor(std::string_view argv0);

using DockerCalls = std::vector<std::vector<std::string>>;

std::vector<std::string> psCall();
// The listing's second form, run when the first fails.
std::vector<std::string> labelIndexPsCall();
// An inspection of one container, with the template that has no ID in front.
std::vector<std::string> singleInspectCall(const std::string& id);
// One inspection of several containers.
std::vector<std::string> batchInspectCall(const std::vector<std::string>& ids);
// The run that asks for the images' Configs.
std::vector<std::string> imageInspectCall(const std::vector<std::string>& imageIds);

// The text with the time stamp at the start of each line replaced by
// "TIME ", so log lines compare exactly apart from the clock. Lines without
// a well-formed stamp are left alone and show up in the comparison.
std::string withoutTimestamps(const std::string& err);

// The IDs that the inspect calls after the first call asked about, in the
// order first asked, whether inspected one at a time or in a batch. Adds a
// test failure for any call that has neither shape.
std::vector<std::string> inspectedIds(const std::vector<std::vector<std::string>>& calls);

}  // namespace e2e
