/*
 * Collects product texts from the root's direct children into a map by key, leaving keys without a
 * matching child untouched.
 */
#include "linux_install/engine/install_description.h"

#include "core/common/safe_assert.h"
#include "core/xml/xml_tag.h"

namespace {

constexpr char kSource[] = "linux_install/engine/install_description";

// The position in this table is the key stored in the map, so the order must match ProductInfoKey
// and the loop bound below its length.
const char* const kProductTags[] = {"manufacturer", "product", "product_short",
                                    "product_code", "version", "pdb_installer"};

}  // namespace

void ReadProductInfo(const Common::XmlTag& root, ProductInfoTexts& info) {
    for (const Common::XmlTag* child : root.Children) {
        if (child == nullptr) {
            Common::SafeAssert("*i != 0", kSource, __LINE__);
            continue;
        }
        for (uint32_t key = 0; key < 6; ++key) {
            if (child->Name != kProductTags[key]) continue;
            if (child->Text.size() != 1)
                Common::SafeAssert("tag->Text.size() == 1", kSource, __LINE__);
            info[key] = child->Text.empty() ? std::u16string() : child->Text[0];
        }
    }
}
