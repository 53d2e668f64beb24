// The layout of newt's types as a file sees them: the driver's declarations in
// newt_types_layout.cpp, newt's own header in bound_declarations_test.cpp.
#pragma once

#include <cstddef>

struct NewtTypesLayout {
    size_t exit_size;
    size_t exit_reason_offset;
    size_t exit_u_offset;
    size_t exit_u_size;
    int exit_reasons[5];
    int grid_elements[3];
    int flags_senses[3];
};

// As the driver declares the types (newt_functions.h).
NewtTypesLayout DriverNewtTypesLayout();
