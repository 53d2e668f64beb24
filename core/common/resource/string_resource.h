// The named strings of "resource.xml" in the resource archive, for the user-interface language.
#pragma once

#include <string>

#include "core/common/resource/xml_resource.h"

namespace Common {

// Code of the error GetStringResource throws.
constexpr uint32_t kStringResourceNotFound = 25;

// The process-wide resource of "resource.xml", created on the first call; null for the whole
// run when the archive has no readable "resource.xml". Destroyed at exit.
XmlResourceDynamic* ResourceLoader();

// The text, valid until exit, or null when there is none.
const char16_t* FindStringResource(const char* name);

// A copy of the text; throws Common::Error 25 (message 390, parameter "token" = the name) when
// there is none.
std::u16string GetStringResource(const char* name);

}  // namespace Common
