/*
 * Answers a package's text queries from its name alone, and turns the engine's strings into UTF-8
 * so that tests can compare them with plain literals.
 */
#include "tests/support/package_texts.h"

#include "linux_install/engine/package.h"
#include "linux_install/engine/package_list.h"

namespace test_support {

// A field other than the three texts gives an empty string, not an error.
Processor::String TextPackage::Query(int32_t field) {
    const std::string text = field == kPackageName          ? name_
                             : field == kPackageSummary     ? name_ + " summary"
                             : field == kPackageDescription ? name_ + " description"
                                                            : std::string();
    return Processor::String::fromUTF8(text);
}

std::string Utf8Of(const Processor::String& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Duplicate names are kept, so the result has one entry for each package.
std::vector<std::string> PackageNames(const PackageList& list) {
    std::vector<std::string> names;
    for (Package* package : list) names.push_back(Utf8Of(package->GetName()));
    return names;
}

}  // namespace test_support
