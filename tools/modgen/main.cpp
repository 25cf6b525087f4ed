// Writes the demo gallery's module: modgen demo/QUORVANE.MOD
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modgen/modgen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: modgen OUTPUT.MOD\n");
    return 2;
  }
  // The bytes are complete before fopen truncates the output, so a throw here leaves an existing
  // file intact.
  const auto bytes = modgen::write_mod(modgen::quorvane_tune());
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "modgen: cannot create %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; buffered bytes may
  // fail only at this last flush.
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "modgen: cannot write %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::printf("%s: %zu bytes\n", argv[1], bytes.size());
  return 0;
}
