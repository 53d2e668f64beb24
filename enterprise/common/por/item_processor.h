// Por::ItemProcessor: the receiver of every enumeration of the object model.
#pragma once

#include "core/common/noncopyable.h"

namespace Por {

// T is View::Unit const, View::Property const or View::Trait const. Process returns true to
// stop the enumeration at this item.
template <class T>
class ItemProcessor : private Common::NonCopyable {
public:
    virtual ~ItemProcessor() = default;
    virtual bool Process(T& item) = 0;
};

}  // namespace Por
