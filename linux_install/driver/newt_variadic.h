// newt's functions with variable arguments. A C function cannot hand its variable arguments on,
// so these forwarders are templates: each call passes exactly the arguments it was given, with
// the promotions of a variadic call, to newt's function.
#pragma once

#include "linux_install/driver/bound_symbols.h"
#include "linux_install/driver/newt_functions.h"

namespace Binding {

// newt's signatures of the three functions.
using ButtonBarFunction = newtGrid (*)(char* button1, newtComponent* b1comp, ...);
using GridHCloseStackedFunction = newtGrid (*)(enum newtGridElement type1, void* what1, ...);
using WinMessageFunction = void (*)(char* title, char* button_text, char* text, ...);

}  // namespace Binding

#pragma GCC visibility push(hidden)

// The buttons: label and out pointer pairs after the first, ended by a null label.
template <typename... Rest>
newtGrid newtButtonBar(char* button1, newtComponent* b1comp, Rest... rest) {
    return Binding::Bound<Binding::ButtonBarFunction>(Binding::BoundSymbol::newtButtonBar)(
        button1, b1comp, rest...);
}

// The cells: type and component or grid pairs after the first, ended by NEWT_GRID_EMPTY.
template <typename... Rest>
newtGrid newtGridHCloseStacked(enum newtGridElement type1, void* what1, Rest... rest) {
    return Binding::Bound<Binding::GridHCloseStackedFunction>(
        Binding::BoundSymbol::newtGridHCloseStacked)(type1, what1, rest...);
}

// `text` is a printf format of the arguments that follow it.
template <typename... Rest>
void newtWinMessage(char* title, char* button_text, char* text, Rest... rest) {
    Binding::Bound<Binding::WinMessageFunction>(Binding::BoundSymbol::newtWinMessage)(
        title, button_text, text, rest...);
}

#pragma GCC visibility pop
