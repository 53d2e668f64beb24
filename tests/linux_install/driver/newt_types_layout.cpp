// The driver's newt types, without newt's header.
#include "tests/linux_install/driver/newt_types_layout.h"

#include "linux_install/driver/newt_functions.h"

// Values go to the struct's fields by position, so their order must follow its declaration: the
// four sizes and offsets share one type, and the compiler would accept two of them swapped.
NewtTypesLayout DriverNewtTypesLayout() {
    using Exit = newtExitStruct;
    return {sizeof(Exit),
            offsetof(Exit, reason),
            offsetof(Exit, u),
            sizeof(Exit::u),
            {Exit::NEWT_EXIT_HOTKEY, Exit::NEWT_EXIT_COMPONENT, Exit::NEWT_EXIT_FDREADY,
             Exit::NEWT_EXIT_TIMER, Exit::NEWT_EXIT_ERROR},
            {NEWT_GRID_EMPTY, NEWT_GRID_COMPONENT, NEWT_GRID_SUBGRID},
            {NEWT_FLAGS_SET, NEWT_FLAGS_RESET, NEWT_FLAGS_TOGGLE}};
}
