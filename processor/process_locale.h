// The process locale of the converters: set once from the environment, before the first
// converter that depends on it is opened.
#pragma once

namespace Processor {

// Calls setlocale(LC_ALL, "") the first time; later calls do nothing.
void SetProcessLocaleOnce();

}  // namespace Processor
