// The virtualization platform that the agent for virtualization servers ("Tollivane") backs up:
// it needs the platform's SDK package "parallels-virtualization-sdk.x86_64" in version 6.10 or
// later.
#pragma once

// DistroFlags(LV_VIRTUOZZO).
bool IsVirtuozzoDistribution();

// True when the host is such a platform and the SDK that yum reports (installed, else
// available) is older than 6.10. An SDK that yum does not know counts as no problem: false, and
// "parallels-virtualization-sdk.x86_64 is missing" is logged. Elsewhere false without asking yum.
bool CheckVirtualizationPlatform();
