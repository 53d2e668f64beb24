// Readers that most algorithms derive from or wrap: one that ignores every kind, and one that
// forwards every kind to a plain handler object.
#pragma once

#include "enterprise/common/por/view.h"

namespace Por::View {

// Every visit does nothing; finders and meters override the kinds they handle.
class NullVisitor : public UnitReader {
public:
    void Visit(const NilValue&) override {}
    void Visit(const BooleanValue&) override {}
    void Visit(const ByteValue&) override {}
    void Visit(const SByteValue&) override {}
    void Visit(const WordValue&) override {}
    void Visit(const SWordValue&) override {}
    void Visit(const DwordValue&) override {}
    void Visit(const SDwordValue&) override {}
    void Visit(const QwordValue&) override {}
    void Visit(const SQwordValue&) override {}
    void Visit(const DoubleValue&) override {}
    void Visit(const BlobValue&) override {}
    void Visit(const GuidValue&) override {}
    void Visit(const StringValue&) override {}
    void Visit(const ErrorValue&) override {}
    void Visit(const ArrayValue&) override {}
    void Visit(const CompositeValue&) override {}
};

namespace Detail {

// Forwards each visit to handler->Handle(value), where H is a plain object (no virtual
// operations) with a Handle for every value class, usually one template.
template <class H>
class UnitVisitorAdaptor : public UnitReader {
public:
    explicit UnitVisitorAdaptor(H* handler) noexcept : handler_(handler) {}

    void Visit(const NilValue& value) override { handler_->Handle(value); }
    void Visit(const BooleanValue& value) override { handler_->Handle(value); }
    void Visit(const ByteValue& value) override { handler_->Handle(value); }
    void Visit(const SByteValue& value) override { handler_->Handle(value); }
    void Visit(const WordValue& value) override { handler_->Handle(value); }
    void Visit(const SWordValue& value) override { handler_->Handle(value); }
    void Visit(const DwordValue& value) override { handler_->Handle(value); }
    void Visit(const SDwordValue& value) override { handler_->Handle(value); }
    void Visit(const QwordValue& value) override { handler_->Handle(value); }
    void Visit(const SQwordValue& value) override { handler_->Handle(value); }
    void Visit(const DoubleValue& value) override { handler_->Handle(value); }
    void Visit(const BlobValue& value) override { handler_->Handle(value); }
    void Visit(const GuidValue& value) override { handler_->Handle(value); }
    void Visit(const StringValue& value) override { handler_->Handle(value); }
    void Visit(const ErrorValue& value) override { handler_->Handle(value); }
    void Visit(const ArrayValue& value) override { handler_->Handle(value); }
    void Visit(const CompositeValue& value) override { handler_->Handle(value); }

private:
    H* handler_;
};

}  // namespace Detail

}  // namespace Por::View
