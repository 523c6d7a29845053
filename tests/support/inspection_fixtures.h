#pragma once

// Inspection outputs several suites feed the tool.

#include <string>

namespace test_support {

// What `docker inspect` prints, with the inspection template, for the
// container c1 of the stack "shop": one environment entry, one network,
// restart always. Listed as "c1 shop-web-1 nginx:1.25 shop" and exported it
// gives fixtures/shop_compose.yml.
inline const std::string shopInspection = "[\"TZ=UTC\"] {\"shop_default\":{}} [] {} always\n";

}  // namespace test_support
