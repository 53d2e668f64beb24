// The CA bundle location of the HTTP options key in the registry.
#pragma once

#include <string>

namespace Http {
namespace Curl {

// The UTF-8 path stored as "CACertificatesLocation", empty when it cannot be read (traced at
// level 3 with the code 0x2470002).
std::string GetCACertificatesLocation();

}  // namespace Curl
}  // namespace Http
