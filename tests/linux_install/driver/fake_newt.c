/* A newt that lacks newtCls, as an older system newt lacks a function the program calls. */
int newtInit(void) { return 0; }
int newtFinished(void) { return 0; }
