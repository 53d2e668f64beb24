// The SMB helper's output lines and how they enter the browser's caches.
#pragma once

#include <string>

#include "core/linex/smb_supp/impl/smb_browser_impl.h"

// A helper field with each "\x" and two hexadecimal digits replaced by that byte; every other
// backslash stays as it is. The result is UTF-8.
std::string UnescapeHelperText(const std::string& field);

// The context of a host query: receives the host the parser reported; `requested` is the name
// the host is cached under (empty: as reported).
struct HostQuery {
    SambaBrowserImpl::HostInfo* host = nullptr;
    std::u16string requested;
};

// "<ip> <host> <workgroup> <flag>" of "masters", "master", "resolve" and "status": the host in
// its workgroup with its address (a master when the flag is 'M'); an empty host name is the
// address. Any other line is ignored. `context` is a HostQuery or null.
void AddHostIP(const std::string& line, void* context);

// "<host> <workgroup> ..." of "hosts": the host in its workgroup, known through the master host
// that `context` points to.
void AddHost(const std::string& line, void* context);

// "<share> <description>" of "shares": the share of the host that `context` points to, marked
// as reported.
void AddShareLine(const std::string& line, void* context);
