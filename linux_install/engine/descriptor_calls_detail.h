// Test-only seam of the descriptor calls that write "uninstall.xml".
#pragma once

class DescriptorCalls;

namespace Engine::detail {

// Makes `calls` (not owned; null: the system's again) the calls the engine makes.
void SetDescriptorCallsForTesting(DescriptorCalls* calls);

}  // namespace Engine::detail
