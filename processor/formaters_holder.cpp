#include "processor/formaters_holder.h"

#include "processor/singleton.h"

namespace Processor {

FormatersHolder::FormatersHolder()
    : hex_(CreateNumberFormat(kHexNumberFormat)),
      decimal_(CreateNumberFormat(kDecimalNumberFormat)),
      number_(CreateNumberFormat(kLocaleNumberFormat)),
      size_(CreateSizeFormat()) {
    // ICU makes a number format's parser at its first parse and publishes it with atomics of
    // its own, which a thread checker does not see; made here, before the formats are shared.
    const String zero(u"0");
    number_->Parse(zero, nullptr);
    size_->Parse(zero, nullptr, kSizeBytes);
}

FormatersHolder::~FormatersHolder() = default;

RefPtr<FormatersHolder> GetFormatersHolder() {
    return RefPtr<FormatersHolder>(Singleton<FormatersHolder>::Instance());
}

}  // namespace Processor
