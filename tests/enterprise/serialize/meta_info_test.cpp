/*
 * Checks the metadata tables that the serialization code builds as static data, read through a
 * MetaInfoView taken from one getter per source group. A null pointer in a view means that the
 * group doesn't build that table, so the tests check for absence as well as content.
 * ExpectCommonConstants covers the part shared by the views, and QualifiedNames flattens trait
 * lists into strings, so that counts, first and last entries show both completeness and order.
 */
#include "enterprise/serialize/meta_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enterprise/serialize/meta_info_detail.h"

namespace {

using Serialization::detail::MetaInfoView;

const char* const kNames[] = {"TimeNowOffset",   "CacheReadDisabled", "ChannelID",
                              "ChannelCreation", "ChannelRemoval",    "ChannelError"};

// The flag says whether the view must carry the name constants or must have none. A failed ASSERT
// in here returns from this helper only; the calling test goes on.
void ExpectCommonConstants(const MetaInfoView& view, bool with_names) {
    if (with_names) {
        ASSERT_NE(view.names, nullptr);
        for (size_t i = 0; i < Serialization::detail::kNameConstantCount; ++i) {
            const Serialization::NameConstant& name = *view.names[i];
            EXPECT_EQ(name.utf8, kNames[i]);
            EXPECT_EQ(name.name, name.utf8.c_str());
            EXPECT_EQ(name.reserved, 0u);
        }
    } else {
        EXPECT_EQ(view.names, nullptr);
    }
    ASSERT_NE(view.descriptors, nullptr);
    // Position matters: ClassID comes first and Object second. The loop below then requires id,
    // type and factory to be unset in each descriptor.
    EXPECT_EQ(view.descriptors[0]->name, "ClassID");
    EXPECT_EQ(view.descriptors[1]->name, "Object");
    for (size_t i = 0; i < Serialization::detail::kObjectDescriptorCount; ++i) {
        EXPECT_EQ(view.descriptors[i]->id, 0u);
        EXPECT_EQ(view.descriptors[i]->type, nullptr);
        EXPECT_EQ(view.descriptors[i]->factory, nullptr);
    }
}

// Each list holds the one trait "Is" with the qualified name.
std::vector<std::string> QualifiedNames(const std::vector<Serialization::TraitList>& lists) {
    std::vector<std::string> names;
    for (const auto& list : lists) {
        EXPECT_EQ(list->size(), 1u);
        const Serialization::MetaInfoTrait& trait = list->front();
        EXPECT_STREQ(trait.name, "Is");
        EXPECT_STREQ(trait.value_kind, "StringValue");
        names.push_back(trait.value);
    }
    return names;
}

// The program's own files built these before main; the test only reads them.
TEST(MetaInfoTest, ConfigurationFileBuiltItsConstants) {
    const MetaInfoView view = Serialization::detail::GetConfigurationMetaInfo();
    ExpectCommonConstants(view, true);
    ASSERT_NE(view.logon_traits, nullptr);
    // logon_traits points to a single list, so it is wrapped in braces to fit the helper, which
    // takes a vector of lists.
    EXPECT_EQ(QualifiedNames({*view.logon_traits}),
              std::vector<std::string>{"Connectivity::Logon"});

    ASSERT_NE(view.logon_field_traits, nullptr);
    std::vector<std::string> fields;
    // The fields are collected in the container's own iteration order, so the comparison below
    // also fixes that order: Password before User.
    for (const auto& [field, traits] : *view.logon_field_traits) {
        fields.push_back(field);
        ASSERT_EQ(traits->size(), 1u);
        EXPECT_STREQ(traits->front().name, "Obscured");
        EXPECT_STREQ(traits->front().value_kind, "NilValue");
        EXPECT_STREQ(traits->front().value, "");
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"Password", "User"}));

    ASSERT_NE(view.type_traits, nullptr);
    const auto names = QualifiedNames(*view.type_traits);
    // This has to be fatal, because names[2] below would read past the end of a shorter vector.
    ASSERT_EQ(names.size(), 97u);
    EXPECT_EQ(names.front(), "ConfigurationManagement::TraceConfiguration");
    EXPECT_EQ(names[2], "ConfigurationManagement::EventTraceConfiguration");
    EXPECT_EQ(names.back(), "ConfigurationManagement::CatalogConfiguration");
}

// Each row gives a view, its number of types and the two end names. Comparing both ends along with
// the count catches a lost, added or moved entry there, though not a swap in the middle.
TEST(MetaInfoTest, TypeFilesBuiltTheirTraitsInOrder) {
    const struct {
        MetaInfoView view;
        size_t count;
        const char* first;
        const char* last;
    } cases[] = {
        {Serialization::detail::GetScheduleMetaInfo(), 40, "ScheduleManagement::TimeOfDay",
         "ScheduleManagement::Capabilities"},
        {Serialization::detail::GetTimeMetaInfo(), 2, "Common::TimePeriod", "Common::TimeInterval"},
        {Serialization::detail::GetCredentialMetaInfo(), 2, "Common::Credentials",
         "AccessManagement::Logon"},
    };
    for (const auto& c : cases) {
        ExpectCommonConstants(c.view, true);
        // Field traits belong to the configuration view alone among the views with names.
        EXPECT_EQ(c.view.logon_field_traits, nullptr);
        ASSERT_NE(c.view.type_traits, nullptr);
        const auto names = QualifiedNames(*c.view.type_traits);
        ASSERT_EQ(names.size(), c.count);
        EXPECT_EQ(names.front(), c.first);
        EXPECT_EQ(names.back(), c.last);
    }
}

// Both views lack the name constants. They differ in poly_type, which is null for the plain object
// and named "polyType" for the polymorphic one.
TEST(MetaInfoTest, ObjectFilesBuiltOnlyTheirDescriptors) {
    const MetaInfoView object = Serialization::detail::GetObjectMetaInfo();
    ExpectCommonConstants(object, false);
    EXPECT_EQ(object.type_traits, nullptr);
    EXPECT_EQ(object.poly_type, nullptr);

    const MetaInfoView poly = Serialization::detail::GetPolyObjectMetaInfo();
    ExpectCommonConstants(poly, false);
    ASSERT_NE(poly.poly_type, nullptr);
    EXPECT_EQ(poly.poly_type->name, "polyType");
}

TEST(MetaInfoTest, BooleanTextsWereBuilt) {
    std::vector<std::u16string> texts;
    for (const std::u16string* text : Serialization::detail::GetBooleanTexts()) {
        texts.push_back(*text);
    }
    // The order is part of the check: the two true texts come first, then the two false ones, each
    // word before its digit.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"true", u"1", u"false", u"0"}));
}

}  // namespace
