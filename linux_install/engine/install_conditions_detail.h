// Test-only seam of the install conditions.
#pragma once

namespace Engine::detail {

// Forgets the C library's version that conditions keep once it is known.
void ForgetGlibcVersionForTesting();

}  // namespace Engine::detail
