#include "processor/formaters_holder.h"

#include "processor/singleton.h"

namespace Processor {

FormatersHolder::FormatersHolder()
    : hex_(CreateNumberFormat(kHexNumberFormat)),
      decimal_(CreateNumberFormat(kDecimalNumberFormat)),
      number_(CreateNumberFormat(kLocaleNumberFormat)),
      size_(CreateSizeFormat()) {}

FormatersHolder::~FormatersHolder() = default;

RefPtr<FormatersHolder> GetFormatersHolder() {
    return RefPtr<FormatersHolder>(Singleton<FormatersHolder>::Instance());
}

}  // namespace Processor
