/*
 * Gives the installer popt's functions under their usual names while the library itself is loaded
 * at run time. Each body hands its arguments unchanged to the loaded function of the same name, so
 * the library must be bound before the first call. The names have C linkage, as popt's header
 * declares them.
 */
#include "linux_install/driver/popt_functions.h"

#include "linux_install/driver/bound_symbols.h"

extern "C" {

poptContext poptGetContext(const char* name, int argc, const char** argv,
                           const struct poptOption* options, unsigned int flags) {
    VELTRAN_FORWARD(poptGetContext, name, argc, argv, options, flags);
}
int poptGetNextOpt(poptContext con) { VELTRAN_FORWARD(poptGetNextOpt, con); }
const char* poptGetArg(poptContext con) { VELTRAN_FORWARD(poptGetArg, con); }
const char* poptBadOption(poptContext con, unsigned int flags) {
    VELTRAN_FORWARD(poptBadOption, con, flags);
}
poptContext poptFreeContext(poptContext con) { VELTRAN_FORWARD(poptFreeContext, con); }
int poptReadDefaultConfig(poptContext con, int use_env) {
    VELTRAN_FORWARD(poptReadDefaultConfig, con, use_env);
}
const char* poptStrerror(const int error) { VELTRAN_FORWARD(poptStrerror, error); }
void poptPrintUsage(poptContext con, FILE* fp, int flags) {
    VELTRAN_FORWARD(poptPrintUsage, con, fp, flags);
}

}  // extern "C"
