/*
 * Builds the docker argument lists and texts that the end-to-end tests expect, and reduces real
 * logs and call records to a form that can be compared exactly. inspectedIds accepts the same two
 * shapes that singleInspectCall and batchInspectCall produce, so a change to one must be made to
 * the other.
 */
#include "expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "call_log.h"

namespace e2e {

std::string usageFor(std::string_view argv0) {
    return "Usage of " + std::string(argv0) + ":\n" + std::string(usageText);
}

std::vector<std::string> psCall() { return {"ps", "--format", std::string(listingTemplate)}; }

std::vector<std::string> labelIndexPsCall() { return {"ps", "--format", std::string(labelIndexListingTemplate)}; }

std::vector<std::string> singleInspectCall(const std::string& id) {
    return {"inspect", "--format", std::string(inspectionTemplate), id};
}

std::vector<std::string> batchInspectCall(const std::vector<std::string>& ids) {
    std::vector<std::string> call = {"inspect", "--format", batchInspectionTemplate()};
    call.insert(call.end(), ids.begin(), ids.end());
    return call;
}

std::vector<std::string> imageInspectCall(const std::vector<std::string>& imageIds) {
    std::vector<std::string> call = {"image", "inspect", "--format", std::string(imageInspectionTemplate)};
    call.insert(call.end(), imageIds.begin(), imageIds.end());
    return call;
}

std::string withoutTimestamps(const std::string& err) {
    static const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
    std::string result;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        // The line feed stays with its line; a last line without one runs to the end of the text.
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(start, end - start);
        std::smatch match;
        if (std::regex_search(line, match, stamp)) line = "TIME " + match.suffix().str();
        result += line;
        start = end;
    }
    return result;
}

std::vector<std::string> inspectedIds(const std::vector<std::vector<std::string>>& calls) {
    const std::string single(inspectionTemplate);
    const std::string batched = batchInspectionTemplate();
    std::vector<std::string> ids;
    // Call 0 is taken to be the listing and is not checked. A second listing run would be reported
    // as an unexpected call.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        const auto& call = calls[i];
        // The size is tested first, so the indexes are valid. The single template allows exactly
        // one ID, the batch template one or more.
        bool shaped = call.size() >= 4 && call[0] == "inspect" && call[1] == "--format" &&
                      (call[2] == batched || (call[2] == single && call.size() == 4));
        if (!shaped) {
            ADD_FAILURE() << "unexpected docker call " << i + 1 << ": " << test_support::encodeCall(call);
            continue;
        }
        for (std::size_t k = 3; k < call.size(); ++k) {
            // A search of the list keeps the order first asked: c1 c2 c3 and then c2 again gives
            // c1 c2 c3.
            if (std::find(ids.begin(), ids.end(), call[k]) == ids.end()) ids.push_back(call[k]);
        }
    }
    return ids;
}

}  // namespace e2e
