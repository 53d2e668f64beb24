// The driver's services that the engine reaches and that only the driver (or the tests' fake,
// which needs GoogleTest) defines, for the fuzz targets of the engine: unattended answers.
#include <cstdio>
#include <memory>
#include <string>

#include "core/xml/xml_tag.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/driver/services/run_failure.h"

std::string GetGlibcVersion() { return "2.17"; }
void newtGetScreenSize(int* columns, int* rows) {
    if (columns != nullptr) *columns = 80;
    if (rows != nullptr) *rows = 24;
}
void ShowErrorBox(const char*, ...) {}
void ShowFileErrorBox(FILE*) {}
void AddRegistryEntryFromXml(RegistryEntryList& list, const Common::XmlTag&) {
    list.push_back(std::make_unique<RegistryEntry>());
}
bool AskUser(const char*, const char*, const char*, newtComponent, const char*, const char*,
             bool default_second) {
    return default_second;
}
const char* GetDistroName() { return nullptr; }
std::string FindLibraryWithLdd(const char*, const char*) { return std::string(); }
