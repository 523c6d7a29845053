// The texts the tests expect at docker are the ones the tool sends: a change
// to a template in src/docker fails here first, by name.
#include "pinned_templates.h"

#include <gtest/gtest.h>

#include <string_view>

#include "docker/batch_inspection.h"
#include "docker/inspection.h"
#include "docker/listing.h"

namespace test_support {
namespace {

TEST(PinnedTemplates, AreTheTemplatesTheToolSends) {
    EXPECT_EQ(std::string_view(docker::listingTemplate), pinned::listingTemplate);
    EXPECT_EQ(std::string_view(docker::labelIndexListingTemplate), pinned::labelIndexListingTemplate);
    EXPECT_EQ(std::string_view(docker::inspectionTemplate), pinned::inspectionTemplate);
    EXPECT_EQ(docker::batchInspectionTemplate(), pinned::batchInspectionTemplate());
}

}  // namespace
}  // namespace test_support
