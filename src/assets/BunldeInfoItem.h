#pragma once
// One bundle shipped in the application package: its manifest name and the hash text that
// names its file in the package.
#include <string>

#include "assets/ResType.h"

namespace Corvane::Service {

class BunldeInfoItem {
public:
    std::string BundleName;
    std::string HashCode;
    std::string InVersion;  // carried, not used
    Service::ResType ResType = Service::ResType::InApp;
};

} // namespace Corvane::Service
