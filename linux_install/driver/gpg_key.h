// The key that the agent's packages are signed with, for the system's rpm.
#pragma once

// When "/etc/pki/rpm-gpg" is searchable and holds no readable "RPM-GPG-KEY-Veltran", copies the
// archive's "gpg_public_key.txt" there (mode 0644) and logs "GPG key installed."; a key that
// could not be written whole is not left there (ExtractResource logs why).
void InstallGpgKey();
