// What the test seams reset of the scheduler's process-wide state.
#pragma once

// The log file: the next line chooses a new one.
void ForgetSchedulerLogFile();
// The settings: the next use loads them again.
void ForgetSchedulerSettings();
// The interface initialisation: as before InitSchedulerInterface.
void ForgetSchedulerInterface();
