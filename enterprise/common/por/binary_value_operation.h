// The double dispatch over the kinds of two units: the left unit's visit picks the right
// resolver for its value class, the right unit's visit hands both values to the operation.
// Costs two Accept and two Visit calls; everything lives on the caller's stack.
#pragma once

#include "enterprise/common/por/visitors.h"

namespace Por::Util::BinaryValueOperation {

// Op is a small object whose operator()(left value, right value) takes any two value classes.
template <class Op, class K>
class RightResolver {
public:
    RightResolver(const Op& operation, const K& left) : operation_(operation), left_(left) {}

    template <class L>
    void Handle(const L& right) {
        operation_(left_, right);
    }

private:
    Op operation_;
    const K& left_;
};

template <class Op, class U = View::Unit>
class LeftResolver {
public:
    LeftResolver(const Op& operation, const U& right) : operation_(operation), right_(right) {}

    template <class K>
    void Handle(const K& left) {
        RightResolver<Op, K> resolver(operation_, left);
        View::Detail::UnitVisitorAdaptor<RightResolver<Op, K>> adaptor(&resolver);
        right_.Accept(adaptor);
    }

private:
    Op operation_;
    const U& right_;
};

// Applies the operation to the values of the two units. Nothing is called when either unit
// visits nothing.
template <class Op>
void Apply(const Op& operation, const View::Unit& left, const View::Unit& right) {
    LeftResolver<Op> resolver(operation, right);
    View::Detail::UnitVisitorAdaptor<LeftResolver<Op>> adaptor(&resolver);
    left.Accept(adaptor);
}

}  // namespace Por::Util::BinaryValueOperation
