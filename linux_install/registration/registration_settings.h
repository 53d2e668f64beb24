// Settings of the registration whose values belong to the operator of the cloud service.
#pragma once

namespace Registration {

// The cloud backup service used when --nimbrel is not given.
extern const char kDefaultCloudServiceAddress[];
// The OAuth2 client of the installer and the scope it asks for.
extern const char kOAuth2ClientId[];
extern const char kOAuth2Scope[];

}  // namespace Registration
