// The product record as an installed uninstaller prints it.
#include "linux_install/driver/services/product_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Flattens a record to one string, so that a single comparison covers all four fields and a
// failure prints them. The kind appears as its number.
std::string Describe(const ProductInfo& info) {
    return std::to_string(info.kind) + " " + std::to_string(info.major) + "." +
           std::to_string(info.minor) + "." + std::to_string(info.build);
}

TEST(ProductInfoTest, ReadsTheKindNameAndTheVersion) {
    struct Case {
        std::string text;
        ProductInfo info;
    };
    // The kind and the version fail separately: an unknown kind keeps its version, while a version
    // without three numbers resets the whole record. QB_CLOUD12.0.1 is one word, so no version is
    // left. Numbers follow C prefixes: 012 is octal 10 and 0x1 is 1. The last case passes its
    // length, 16, since a plain literal would end at the embedded null.
    const Case kCases[] = {
        {"QB_CLOUD 12.0.11010", {QB_CLOUD, 12, 0, 11010}},
        {"QB_STANDALONE 11.7.50064\n", {QB_STANDALONE, 11, 7, 50064}},
        {"  QB_ADVANCED\t12.5.1 and more\n", {QB_ADVANCED, 12, 5, 1}},
        {"QB_NONE 0.0.0", {QB_NONE, 0, 0, 0}},
        {"QB_CLOUD12.0.1", {QB_UNKNOWN, 0, 0, 0}},
        {"qb_cloud 12.0.1", {QB_UNKNOWN, 12, 0, 1}},
        {"QB_FUTURE 14.2.3", {QB_UNKNOWN, 14, 2, 3}},
        {std::string(300, 'Q') + " 12.5.1", {QB_UNKNOWN, 12, 5, 1}},
        {"QB_CLOUD" + std::string(300, 'D') + " 12.5.1", {QB_UNKNOWN, 12, 5, 1}},
        {"QB_CLOUD 012.0x1.3", {QB_CLOUD, 10, 1, 3}},
        {"QB_CLOUD -12.0.1", {QB_CLOUD, -12, 0, 1}},
        {"QB_CLOUD 12.0", {QB_UNKNOWN, 0, 0, 0}},
        {"QB_CLOUD", {QB_UNKNOWN, 0, 0, 0}},
        {"   \n", {QB_UNKNOWN, 0, 0, 0}},
        {"", {QB_UNKNOWN, 0, 0, 0}},
        {std::string("QB_CLOUD\0 12.0.1", 16), {QB_UNKNOWN, 0, 0, 0}},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Describe(ParseProductInfo(c.text)), Describe(c.info)) << c.text.substr(0, 40);
}

// Writing and parsing must be inverse even for a negative number and for 2147483647, the largest
// 32-bit signed value.
TEST(ProductInfoTest, ReadsBackWhatItWrites) {
    const ProductInfo kRecords[] = {GetThisProductInfo(),
                                    {QB_NONE, 0, 0, 0},
                                    {QB_STANDALONE, 11, 7, 50064},
                                    {QB_ADVANCED, -1, 2147483647, 0}};
    for (const ProductInfo& info : kRecords) {
        const std::string text = ProductInfoToString(info);
        EXPECT_EQ(Describe(ParseProductInfo(text)), Describe(info)) << text;
    }
}

}  // namespace
