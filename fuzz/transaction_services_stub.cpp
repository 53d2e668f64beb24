// The registry-entry services of the driver that the install transaction reaches, for the fuzz
// targets of the engine (beside engine_services_stub.cpp): copies and XML forms of empty entries.
#include <memory>

#include "core/xml/xml_tag.h"
#include "linux_install/driver/engine_services.h"

void AddRegistryEntryCopy(RegistryEntryList& list, const RegistryEntry& entry) {
    list.push_back(std::make_unique<RegistryEntry>(entry));
}
std::unique_ptr<Common::XmlTag> RegistryEntry::ToXml() const {
    return std::make_unique<Common::XmlTag>("reg-value");
}
