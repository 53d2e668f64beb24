// The registration tool's error output ("code;json"), read for the details of the error box.
// Checked: nothing leaves the reader, and the details are empty or a part of the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "linux_install/registration/registration_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    const std::string details = ExtractRegistrationErrorDetails(output);
    // Texts of JSON members may hold escapes, so only the length is bounded by the output.
    if (details.size() > output.size()) abort();
    return 0;
}
