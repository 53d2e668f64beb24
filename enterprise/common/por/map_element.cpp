/*
 * Looks up a key in a unit that stands for a map by visiting that unit. MapElementFinder answers
 * for a composite from its properties; for an array it runs an ArrayItemsProcessor over the
 * elements, which gives each element a fresh KeyValueAccessor. Both helpers write through a
 * reference to the finder's result_, which stays null when nothing is found.
 */
#include "enterprise/common/por/map_element.h"

#include <cstring>

#include "enterprise/common/por/item_resolver.h"
#include "enterprise/common/por/string_value.h"
#include "enterprise/common/por/unit_queries.h"
#include "enterprise/common/por/visitors.h"
#include "enterprise/common/strings/utf8.h"

namespace Por::Util {

namespace {

// Takes the property "second".
using ResultObserver = Por::Detail::ItemResolver<const View::Property>;

class MapElementFinder : public View::NullVisitor {
public:
    explicit MapElementFinder(const Name& key) : key_(key) {}

    using NullVisitor::Visit;
    // The using-declaration keeps the base's other Visit overloads visible, which the overrides
    // here would otherwise hide. The result points into the visited unit and must not outlive it.
    void Visit(const View::CompositeValue& composite) override {
        const View::Property* property = FindProperty(composite, key_);
        if (property != nullptr) result_ = &property->GetValue();
    }
    void Visit(const View::ArrayValue& array) override {
        ArrayItemsProcessor items(key_, result_);
        array.ForEach(items);
    }

    const View::Unit* GetResult() const { return result_; }

private:
    // Reads the key of one array element, a composite with "first" and "second".
    class KeyValueAccessor : public View::NullVisitor, public ItemProcessor<const View::Property> {
    public:
        KeyValueAccessor(const Name& key, const View::Unit*& result) : key_(key), result_(result) {}

        using NullVisitor::Visit;
        void Visit(const View::CompositeValue& element) override {
            // Calls back into Process below, which sets matched_ before the next line reads it. An
            // element without "first" leaves it false.
            element.ProcessProperty(Name("first"), *this);
            if (!matched_) return;
            ResultObserver second;
            element.ProcessProperty(Name("second"), second);
            if (second.GetItem() != nullptr) result_ = &second.GetItem()->GetValue();
        }
        bool Process(const View::Property& first) override {
            const std::u16string text = GetStringValueOr(first.GetValue(), std::u16string());
            // Names hold UTF-8, so the stored UTF-16 key is converted before the texts are
            // compared.
            matched_ = Common::MakeUtf8String(text.c_str()) == key_.GetText();
            return true;
        }
        bool Matched() const { return matched_; }

    private:
        const Name& key_;
        const View::Unit*& result_;
        bool matched_ = false;
    };

    class ArrayItemsProcessor : public ItemProcessor<const View::Unit> {
    public:
        ArrayItemsProcessor(const Name& key, const View::Unit*& result)
            : key_(key), result_(result) {}
        bool Process(const View::Unit& element) override {
            KeyValueAccessor accessor(key_, result_);
            element.Accept(accessor);
            // True stops the enumeration, so the first of several elements with the same key wins.
            return accessor.Matched();
        }

    private:
        const Name& key_;
        const View::Unit*& result_;
    };

    const Name& key_;
    const View::Unit* result_ = nullptr;
};

}  // namespace

const View::Unit* FindMapElement(const View::Unit& unit, const Name& key) {
    MapElementFinder finder(key);
    unit.Accept(finder);
    return finder.GetResult();
}

}  // namespace Por::Util
