/*
 * Defines the service address and OAuth2 constants; the header's extern declarations give these
 * const arrays external linkage.
 */
#include "linux_install/registration/registration_settings.h"

namespace Registration {

const char kDefaultCloudServiceAddress[] = "https://cloud.veltran.com";
const char kOAuth2ClientId[] = "4f6a1c2e-8b3d-4e57-9a10-3c2b7d9e5f81";
const char kOAuth2Scope[] = "urn:veltran:scope:agent-registration";

}  // namespace Registration
