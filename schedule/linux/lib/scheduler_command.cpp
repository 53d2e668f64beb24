/*
 * Hands a command line to the single observer function kept here and does nothing when none is
 * set; the command is neither changed nor started on the way.
 */
#include "schedule/linux/lib/scheduler_command.h"

#include <functional>
#include <utility>

#include "schedule/linux/lib/scheduler_detail.h"

namespace {

std::function<void(const std::string&)>& Observer() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

}  // namespace

namespace SchedulerDetail {

void SetCommandObserverForTesting(std::function<void(const std::string&)> observer) {
    Observer() = std::move(observer);
}

}  // namespace SchedulerDetail

void ObserveSchedulerCommand(const std::string& command) {
    if (Observer()) Observer()(command);
}
