// The agent's web console link tool, "<product family directory>/ZVSWebConsoleLink": it keeps
// the address of the local web console ("save_url"), tells it ("show_url") and, started without
// arguments, opens it in a browser.
#pragma once

#include <cstdint>
#include <string>

class Installer;

std::string GetWebConsoleLinkToolPath();

// The console's address as the tool reports it, or "" when the tool fails. With a port other
// than 0, and when the edition keeps the address (HasWebConsoleLink), the tool first stores the
// address of that port on the loopback host. Every call of the tool is logged.
std::string ResolveWebConsoleLink(const Installer& installer, uint32_t port);

// Starts the tool, as the user behind sudo when there is one, and does not wait for it.
void OpenWebConsoleLink();
