// Named strings read from an XML file of a directory (normally "resource.xml" of the resource
// archive) for the user-interface language. After a language change the file is read again on
// the next lookup; earlier readings stay in memory, so texts handed out stay valid until the
// resource is destroyed.
#pragma once

class si_dir;

namespace Common {

struct XmlResourceDynamic;

// Null when the file cannot be found or read for the present language list. `directory` is
// not owned and must outlive the resource.
XmlResourceDynamic* CreateXmlResourceDynamic(si_dir* directory, const char* name);

// The text of the first <string name="..."> child of the root with that name, or null (also for
// a null resource).
const char16_t* GetXmlResourceString(XmlResourceDynamic* resource, const char* name);

// Frees every reading and the resource; null does nothing.
void DestroyXmlResourceDynamic(XmlResourceDynamic* resource);

}  // namespace Common
