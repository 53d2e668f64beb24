// The questions that the run asks about the edition of the product and the features chosen for
// it; the constant answers fix this build's edition.
#pragma once

class InstallTransaction;

// Whether the edition stores the local web console's address with the link tool: never.
bool HasWebConsoleLink(const InstallTransaction& transaction);
