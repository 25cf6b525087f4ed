// Includes one header and nothing else: built against the libraries that
// one probe links, it shows whether the build lets that library see the
// header.
#include LAYERING_PROBE_HEADER

int layering_probe_compiled = 1;
