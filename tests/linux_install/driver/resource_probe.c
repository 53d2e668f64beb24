/* A library that names the build it comes from: the tests tell the archive's copy from a file
 * planted in its way by asking it. */
const char* veltran_probe_origin(void) { return VELTRAN_PROBE_ORIGIN; }
