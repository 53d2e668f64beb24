// FormatersHolder: the library's shared number and size formats, a singleton
// (Singleton<FormatersHolder>::Instance(), released by the caller). The formats are used from
// any thread; none of them may be changed.
#pragma once

#include <memory>

#include "processor/number_format.h"
#include "processor/ref_object.h"
#include "processor/size_format.h"

namespace Processor {

class FormatersHolder : public RefObject {
public:
    const NumberFormat& GetHexFormat() const noexcept { return *hex_; }
    const NumberFormat& GetDecimalFormat() const noexcept { return *decimal_; }
    // ICU's number format of the default locale.
    const NumberFormat& GetNumberFormat() const noexcept { return *number_; }
    const SizeFormat& GetSizeFormat() const noexcept { return *size_; }

protected:
    FormatersHolder();
    ~FormatersHolder() override;

private:
    // Made in this order and destroyed in the reverse one.
    std::unique_ptr<NumberFormat> hex_;
    std::unique_ptr<NumberFormat> decimal_;
    std::unique_ptr<NumberFormat> number_;
    std::unique_ptr<SizeFormat> size_;
};

// The shared formats, with a reference for the caller.
RefPtr<FormatersHolder> GetFormatersHolder();

}  // namespace Processor
