// The settings of the agent's connection to its management server that the command line
// changes: written before the packages are installed, into values that already exist.
#pragma once

// For --nimbrel, --ssl and --port, the value that the installed agent keeps (its address of the
// management server, its certificate setting, its server port) becomes the option's text. A key
// or value that does not exist yet is left out: on a first install nothing is written. Throws
// the registry's Common::Error when a value cannot be written.
void SaveRegistrationSettings();
