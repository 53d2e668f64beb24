// The type traits of the schedule types.
#pragma once

#include "enterprise/serialize/meta_info.h"

namespace Serialization {
namespace {

// Holds 40 separate trait lists, one per name and in the order written here, so the position in
// the vector follows the position in this list: index 0 is TimeOfDay, index 1 is Date and index 39
// is Capabilities. Inserting a name in the middle shifts the ones after it. Each list has the
// single trait "Is", whose value is the pointer given here, which stays valid because the names
// are string literals. Repeated names are not detected and would simply get a second list. Every
// file that includes this header builds its own copy at start-up.
const std::vector<TraitList> kScheduleTypeTraits = MakeTypeTraitLists({
    "ScheduleManagement::TimeOfDay",
    "ScheduleManagement::Date",
    "ScheduleManagement::RepeatDuringDay",
    "ScheduleManagement::DailyCalendar",
    "ScheduleManagement::WeeklyCalendar",
    "ScheduleManagement::MonthlyDate",
    "ScheduleManagement::MonthlyDayOfWeek",
    "ScheduleManagement::MonthlyPeriodicDatePeriodic",
    "ScheduleManagement::MonthlyPeriodicDateMask",
    "ScheduleManagement::MonthlyPeriodicDayOfWeek",
    "ScheduleManagement::MonthlyMaskDatePeriodic",
    "ScheduleManagement::LogonAlarm",
    "ScheduleManagement::LogoffAlarm",
    "ScheduleManagement::TimeDistributionParameters",
    "ScheduleManagement::TimeAlarm",
    "ScheduleManagement::StartupAlarm",
    "ScheduleManagement::ShutdownAlarm",
    "ScheduleManagement::RebootAlarm",
    "ScheduleManagement::PowerOffAlarm",
    "ScheduleManagement::SpaceChangeAlarm",
    "ScheduleManagement::TimeSinceTaskFinishedAlarm",
    "ScheduleManagement::TimeSinceLastPolicyBackupAlarm",
    "ScheduleManagement::OnceAlarm",
    "ScheduleManagement::ApplicationInstallAlarm",
    "ScheduleManagement::EventLogMessageAlarm",
    "ScheduleManagement::CustomAlarm",
    "ScheduleManagement::OnceADayCondition",
    "ScheduleManagement::AllUsersIdleCondition",
    "ScheduleManagement::DestinationAvailableCondition",
    "ScheduleManagement::TimeIntervalCondition",
    "ScheduleManagement::AllLoggedOffCondition",
    "ScheduleManagement::TimeSinceLastPolicyBackupCondition",
    "ScheduleManagement::OnceInLifeCondition",
    "ScheduleManagement::PowerCablePluggedInCondition",
    "ScheduleManagement::NotOnMeteredConnectionCondition",
    "ScheduleManagement::NotOnBannedWiFiCondition",
    "ScheduleManagement::BatteryLevelEnoughCondition",
    "ScheduleManagement::IPRangesMatchedCondition",
    "ScheduleManagement::Schedule",
    "ScheduleManagement::Capabilities",
});

}  // namespace
}  // namespace Serialization
