// The driver's declarations of the bound functions against Debian's newt.h and popt.h: this file
// compiles only while every declaration has the library's signature (a C function cannot be
// declared twice with different types), and the types and values agree at run time.
#include <gtest/gtest.h>
#include <newt.h>
#include <popt.h>

#include <type_traits>

#include "linux_install/driver/newt_functions.h"
#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/newt_variadic.h"
#include "linux_install/driver/popt_functions.h"
#include "linux_install/registration/newt_values.h"
#include "tests/linux_install/driver/newt_types_layout.h"

namespace {

// The forwarders of the variadic functions are templates; each cast compiles only when newt
// declares the function with exactly the type of the slot the forwarder calls through.
static_assert(std::is_same_v<decltype(static_cast<Binding::ButtonBarFunction>(&::newtButtonBar)),
                             Binding::ButtonBarFunction>);
static_assert(std::is_same_v<
              decltype(static_cast<Binding::GridHCloseStackedFunction>(&::newtGridHCloseStacked)),
              Binding::GridHCloseStackedFunction>);
static_assert(std::is_same_v<decltype(static_cast<Binding::WinMessageFunction>(&::newtWinMessage)),
                             Binding::WinMessageFunction>);

TEST(BoundDeclarationsTest, NewtTypesHaveNewtsLayoutAndValues) {
    using Exit = newtExitStruct;
    const NewtTypesLayout driver = DriverNewtTypesLayout();
    EXPECT_EQ(driver.exit_size, sizeof(Exit));
    EXPECT_EQ(driver.exit_reason_offset, offsetof(Exit, reason));
    EXPECT_EQ(driver.exit_u_offset, offsetof(Exit, u));
    EXPECT_EQ(driver.exit_u_size, sizeof(Exit::u));
    const int reasons[] = {Exit::NEWT_EXIT_HOTKEY, Exit::NEWT_EXIT_COMPONENT,
                           Exit::NEWT_EXIT_FDREADY, Exit::NEWT_EXIT_TIMER, Exit::NEWT_EXIT_ERROR};
    const int elements[] = {NEWT_GRID_EMPTY, NEWT_GRID_COMPONENT, NEWT_GRID_SUBGRID};
    const int senses[] = {NEWT_FLAGS_SET, NEWT_FLAGS_RESET, NEWT_FLAGS_TOGGLE};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(driver.exit_reasons[i], reasons[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(driver.grid_elements[i], elements[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(driver.flags_senses[i], senses[i]) << i;
}

TEST(BoundDeclarationsTest, FlagAnchorAndKeyValuesAreNewts) {
    struct Case {
        const char* name;
        int ours;
        int newts;
    };
    const Case kCases[] = {
        {"Newt::kFlagScroll", Newt::kFlagScroll, NEWT_FLAG_SCROLL},
        {"Newt::kFlagWrap", Newt::kFlagWrap, NEWT_FLAG_WRAP},
        {"Newt::kAnchorLeft", Newt::kAnchorLeft, NEWT_ANCHOR_LEFT},
        {"Newt::kAnchorRight", Newt::kAnchorRight, NEWT_ANCHOR_RIGHT},
        {"Newt::kGridFlagGrowX", Newt::kGridFlagGrowX, NEWT_GRID_FLAG_GROWX},
        {"Newt::kGridFlagGrowY", Newt::kGridFlagGrowY, NEWT_GRID_FLAG_GROWY},
        {"Newt::kKeyF1", Newt::kKeyF1, NEWT_KEY_F1},
        {"Registration::kNewtFlagScroll", Registration::kNewtFlagScroll, NEWT_FLAG_SCROLL},
        {"Registration::kNewtFlagPassword", Registration::kNewtFlagPassword, NEWT_FLAG_PASSWORD},
        {"Registration::kNewtFdRead", Registration::kNewtFdRead, NEWT_FD_READ},
        {"Registration::kNewtAnchorLeft", Registration::kNewtAnchorLeft, NEWT_ANCHOR_LEFT},
        {"Registration::kNewtAnchorRight", Registration::kNewtAnchorRight, NEWT_ANCHOR_RIGHT},
        {"Registration::kNewtGridFlagGrowX", Registration::kNewtGridFlagGrowX,
         NEWT_GRID_FLAG_GROWX},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.ours, c.newts) << c.name;
}

}  // namespace
