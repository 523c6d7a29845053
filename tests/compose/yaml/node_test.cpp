#include "compose/yaml/node.h"

#include <gtest/gtest.h>

#include <string>

namespace compose::yaml {
namespace {

// Small mappings are searched, large ones looked up; both must bind, replace
// in place and find the same way.
TEST(NodeTest, MappingsOfEverySizeReplaceInPlaceAndFindTheirKeys) {
    for (int size : {1, 15, 16, 17, 200}) {
        Node mapping = Node::mapping();
        for (int key = 0; key < size; ++key) mapping.set("k" + std::to_string(key), Node::text("first"));
        mapping.set("k0", Node::text("second"));
        mapping.set("k" + std::to_string(size - 1), Node::boolean(true));

        ASSERT_EQ(mapping.pairs().size(), static_cast<std::size_t>(size)) << size;
        EXPECT_EQ(mapping.pairs().front().first, "k0");
        EXPECT_EQ(mapping.pairs().back().first, "k" + std::to_string(size - 1));
        ASSERT_NE(mapping.find("k0"), nullptr);
        if (size > 1) {
            EXPECT_EQ(*mapping.find("k0"), Node::text("second")) << size;
        }
        EXPECT_EQ(*mapping.find("k" + std::to_string(size - 1)), Node::boolean(true)) << size;
        EXPECT_EQ(mapping.find("k" + std::to_string(size)), nullptr) << size;

        // A copy keeps its lookups, and equality looks at the pairs alone.
        Node copy = mapping;
        copy.set("k0", Node::text("third"));
        EXPECT_EQ(*copy.find("k0"), Node::text("third"));
        EXPECT_EQ(*mapping.find("k0"), size > 1 ? Node::text("second") : Node::boolean(true));
        EXPECT_NE(copy, mapping);
        copy.set("k0", *mapping.find("k0"));
        EXPECT_EQ(copy, mapping);
    }
}

}  // namespace
}  // namespace compose::yaml
