// popt's functions as the installer calls them. The program is not linked against popt: the
// driver loads it at run time, and each function below forwards to the function of the same
// name in the loaded library. popt's own header gives the option record, the constants and the
// signatures; the forwarders have hidden visibility, so that no program exports them and popt's
// calls into itself reach popt.
#pragma once

#include <popt.h>

#include <cstdio>

#pragma GCC visibility push(hidden)
extern "C" {

poptContext poptGetContext(const char* name, int argc, const char** argv,
                           const struct poptOption* options, unsigned int flags);
int poptGetNextOpt(poptContext con);
const char* poptGetArg(poptContext con);
const char* poptBadOption(poptContext con, unsigned int flags);
poptContext poptFreeContext(poptContext con);
int poptReadDefaultConfig(poptContext con, int use_env);
const char* poptStrerror(const int error);
void poptPrintUsage(poptContext con, FILE* fp, int flags);

}  // extern "C"
#pragma GCC visibility pop
