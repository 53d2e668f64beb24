// Test-only form of the web console link: the edition's answer given by the test.
#pragma once

#include <cstdint>
#include <string>

namespace Driver::detail {

// ResolveWebConsoleLink of an edition whose HasWebConsoleLink answers `stores_address`.
std::string ResolveWebConsoleLinkOfEdition(bool stores_address, uint32_t port);

}  // namespace Driver::detail
