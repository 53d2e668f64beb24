/*
 * Runs setlocale a single time per process; concurrent callers wait until it is done.
 */
#include "processor/process_locale.h"

#include <clocale>
#include <mutex>

namespace Processor {

void SetProcessLocaleOnce() {
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_ALL, ""); });
}

}  // namespace Processor
