// The last screen of an install run: success, or the problems that the status word records,
// followed by the warnings about what was found on the machine once the agent was running.
#pragma once

// Text UI: the window "Installation Completed" with the text, until "Exit" is pressed;
// unattended: the text and a line break on standard output.
void ShowFinalSummary();
