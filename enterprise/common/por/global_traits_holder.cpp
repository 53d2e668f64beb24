// The library's global traits holder, built at start-up.
#include "enterprise/common/por/traits_holder.h"

namespace Por {

TraitsHolder g_traits_holder;

}  // namespace Por
