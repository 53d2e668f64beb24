// The functions of popt, newt and slang that the program calls through run-time binding, in the
// order of their slots. Each slot is filled on the first call of its function and kept for the
// rest of the run.
#pragma once

#include <cstddef>

#define VELTRAN_BOUND_SYMBOLS(X)   \
    X(newtInit)                    \
    X(newtFinished)                \
    X(newtCls)                     \
    X(newtCenteredWindow)          \
    X(newtCheckboxGetValue)        \
    X(newtPopWindow)               \
    X(newtRefresh)                 \
    X(newtPushHelpLine)            \
    X(newtDrawRootText)            \
    X(newtButton)                  \
    X(newtCheckbox)                \
    X(newtLabel)                   \
    X(newtLabelSetText)            \
    X(newtVerticalScrollbar)       \
    X(newtTextboxReflowed)         \
    X(newtTextbox)                 \
    X(newtTextboxSetText)          \
    X(newtReflowText)              \
    X(newtForm)                    \
    X(newtFormGetCurrent)          \
    X(newtFormSetBackground)       \
    X(newtFormSetCurrent)          \
    X(newtFormAddComponent)        \
    X(newtFormSetHeight)           \
    X(newtFormSetWidth)            \
    X(newtRunForm)                 \
    X(newtFormRun)                 \
    X(newtDrawForm)                \
    X(newtFormAddHotKey)           \
    X(newtEntry)                   \
    X(newtEntrySet)                \
    X(newtEntrySetFilter)          \
    X(newtEntryGetValue)           \
    X(newtScale)                   \
    X(newtScaleSet)                \
    X(newtFormDestroy)             \
    X(newtFormSetTimer)            \
    X(newtFormWatchFd)             \
    X(newtCreateGrid)              \
    X(newtGridHCloseStacked)       \
    X(newtGridSetField)            \
    X(newtGridFree)                \
    X(newtGridWrappedWindow)       \
    X(newtGridAddComponentsToForm) \
    X(newtButtonBar)               \
    X(newtWinMessage)              \
    X(newtCompactButton)           \
    X(newtListbox)                 \
    X(newtListboxAppendEntry)      \
    X(newtListboxClear)            \
    X(newtListboxSetWidth)         \
    X(newtListboxSetCurrent)       \
    X(newtListboxGetCurrent)       \
    X(newtOpenWindow)              \
    X(newtRadiobutton)             \
    X(newtRadioGetCurrent)         \
    X(reset_alt_charset)           \
    X(newtGetScreenSize)           \
    X(newtCheckboxSetValue)        \
    X(newtCheckboxSetFlags)        \
    X(newtEntrySetFlags)           \
    X(newtComponentAddCallback)    \
    X(poptGetContext)              \
    X(poptGetNextOpt)              \
    X(poptGetArg)                  \
    X(poptBadOption)               \
    X(poptFreeContext)             \
    X(poptReadDefaultConfig)       \
    X(poptStrerror)                \
    X(poptPrintUsage)

namespace Binding {

#define VELTRAN_BOUND_SYMBOL_ENUM(name) name,
enum class BoundSymbol : size_t { VELTRAN_BOUND_SYMBOLS(VELTRAN_BOUND_SYMBOL_ENUM) };
#undef VELTRAN_BOUND_SYMBOL_ENUM

#define VELTRAN_BOUND_SYMBOL_NAME(name) #name,
constexpr const char* kBoundSymbolNames[] = {VELTRAN_BOUND_SYMBOLS(VELTRAN_BOUND_SYMBOL_NAME)};
#undef VELTRAN_BOUND_SYMBOL_NAME

constexpr size_t kBoundSymbolCount = sizeof kBoundSymbolNames / sizeof kBoundSymbolNames[0];

// The address of the symbol in the loaded libraries, resolved on the first call; the process
// ends when no loaded library has it.
void* BoundAddress(BoundSymbol symbol);

// The slot's address as a pointer of the function's own type.
template <typename Function>
Function Bound(BoundSymbol symbol) {
    return reinterpret_cast<Function>(BoundAddress(symbol));
}

}  // namespace Binding

// The body of a forwarder: calls the bound function `name`, whose declaration gives the type,
// with the arguments and returns its result.
#define VELTRAN_FORWARD(name, ...) \
    return Binding::Bound<decltype(&name)>(Binding::BoundSymbol::name)(__VA_ARGS__)
