// An item processor that keeps the first item offered and stops.
#pragma once

#include "enterprise/common/por/item_processor.h"

namespace Por::Detail {

template <class T>
class ItemResolver : public ItemProcessor<T> {
public:
    bool Process(T& item) override {
        item_ = &item;
        return true;
    }
    // Null when nothing was offered.
    T* GetItem() const noexcept { return item_; }

private:
    T* item_ = nullptr;
};

}  // namespace Por::Detail
