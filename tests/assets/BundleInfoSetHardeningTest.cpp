/*
 * Checks which JSON values BundleInfoSet::FromJson accepts as a ResType, by placing each one in an
 * otherwise valid one-entry list.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/BundleInfoSet.h"
#include "engine/base/Exceptions.h"

using Corvane::Service::BundleInfoSet;
using Corvane::Service::ResType;

namespace {

// The value goes in unquoted, so the caller also picks its JSON type: number, fraction or boolean.
std::string ListWithResType(const std::string& value) {
    return R"({"BundleInfoList": [{"BundleName": "ui/main", "ResType": )" + value + "}]}";
}

} // namespace

// A ResType that is no 32-bit whole number is a bad list, not a value to convert somehow.
TEST(BundleInfoSetHardening, AResTypeBeyondThirtyTwoBitsOrWithAFractionIsAFormatError) {
    // 2147483648 and -2147483649 lie just one step outside the 32-bit range.
    for (const char* value : {"2.1e101", "-1e300", "2147483648", "-2147483649", "18446744073709551615", "1.5"}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(BundleInfoSet::FromJson(ListWithResType(value)), Engine::FormatException);
    }
}

TEST(BundleInfoSetHardening, AResTypeThatIsAWholeNumberStillReads) {
    // Both range ends are accepted, 1.0 counts as whole, and true reads as 1. The minimum is
    // written as -2147483647 - 1 because 2147483648 does not fit an int.
    const std::pair<const char*, ResType> cases[] = {
        {"0", ResType::InApp}, {"2", ResType::DownLoadBackGround}, {"1.0", ResType::DownLoadBeforeStart},
        {"true", ResType::DownLoadBeforeStart}, {"2147483647", static_cast<ResType>(2147483647)},
        {"-2147483648", static_cast<ResType>(-2147483647 - 1)},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        BundleInfoSet set = BundleInfoSet::FromJson(ListWithResType(value));
        ASSERT_EQ(set.BundleInfoList.size(), 1u);
        EXPECT_EQ(set.BundleInfoList[0].ResType, expected);
        EXPECT_EQ(set.BundleInfoList[0].BundleName, "ui/main");
    }
}
