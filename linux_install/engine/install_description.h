// The product information of the install description: the texts of the root's children
// "manufacturer", "product", "product_short", "product_code", "version" and "pdb_installer".
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Common {
class XmlTag;
}

enum ProductInfoKey : uint32_t {
    kProductManufacturer = 0,
    kProductName = 1,
    kProductShortName = 2,
    kProductCode = 3,
    kProductVersion = 4,
    kProductPdbInstaller = 5,  // matters by its presence
};

using ProductInfoTexts = std::map<uint32_t, std::u16string>;

// Stores the text of each product-information child of `root` under its key, a later element
// replacing an earlier one; other children are ignored. Such an element holds one text piece
// (an assertion otherwise, and its first piece, or empty text, is taken).
void ReadProductInfo(const Common::XmlTag& root, ProductInfoTexts& info);
