// How main ends a run that an error cut short: what it shows and the exit status.
#pragma once

#include <cstdio>
#include <exception>

// The text UI toolkit's error box over an open file (the captured output of rpm): its text,
// each line without its leading blanks, with the button "Exit".
void ShowFileErrorBox(FILE* file);

// Shows the error `failure` holds and returns the exit status, testing the classes in this
// order: FatalError (its description or "Fatal error"; 1), TransactionError (its captured
// output; 1), ExitError (nothing; its status), any other installer Error (its description or
// "Unknown error"; 1), Common::Error (its text; 1). Other exceptions are thrown on.
int ReportRunFailure(std::exception_ptr failure);
