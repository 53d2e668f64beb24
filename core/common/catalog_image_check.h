// The test a language catalog file must pass before it becomes the active image: lookups use
// an image in place, so every entry must lead to a terminated text inside it.
#pragma once

#include <cstddef>

namespace Common {

// True when the image's length word equals `size`, its count word is the program's, the offset
// table fits, and every entry points inside the image at a text that ends inside it: a 0 byte
// for the narrow messages, a 0 unit at an even offset for the others.
bool IsValidCatalogImage(const unsigned char* image, size_t size);

}  // namespace Common
