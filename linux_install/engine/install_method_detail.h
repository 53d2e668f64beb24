// Test-only seams of the install methods: the fixed places the rpm method works on, its
// per-process detection, and a record of every command line the methods start.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace Engine::detail {

struct RpmMethodSettings {
    // Holds the private database ".rpmdb" where the system's packages are not managed by rpm.
    std::string private_dir = "/var/lib/Veltran";
    // The brand's base directory; the private database knows its owner.
    std::string product_dir = "/usr/lib/Veltran";
    // Where the home directories come from: empty for the system's user database, else a file
    // in passwd(5) format.
    std::string passwd_file;
    // The only owner a database found in a home directory may have.
    uid_t database_owner = 0;
    // How long rpm may stay silent before its output stops being read.
    int silence_timeout_ms = 10000;
};

// The settings in use; null goes back to the defaults. The record is copied.
void SetRpmMethodSettingsForTesting(const RpmMethodSettings* settings);
// Makes the next rpm method detect again how rpm is used on this machine.
void ForgetRpmDetectionForTesting();
// Called with each command line before it is started (empty: none).
void SetCommandObserverForTesting(std::function<void(const std::string&)> observer);

}  // namespace Engine::detail
