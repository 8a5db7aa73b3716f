#pragma once
// The list of bundles shipped in the application package (the resource "InAppBundleInfoSet").
#include <string>
#include <string_view>
#include <vector>

#include "assets/BunldeInfoItem.h"

namespace Corvane::Service {

class BundleInfoSet {
public:
    std::vector<BunldeInfoItem> BundleInfoList;

    // Reads {"BundleInfoList": [{"BundleName", "HashCode", "InVersion", "ResType"}, ...]};
    // missing keys keep their defaults. Throws Engine::FormatException for text that is not
    // such an object.
    static BundleInfoSet FromJson(std::string_view text);
    // The text the content packer writes: the same keys, in that order, indented by two.
    std::string ToJson() const;
};

} // namespace Corvane::Service
