// A native program for the command 7 tests: it leaves a marker file in the
// directory it was started in, naming its arguments, and ends.
#include <cstdio>

int main(int argc, char** argv) {
  std::FILE* f = std::fopen("MARKER.TXT", "wb");
  if (!f) return 1;
  std::fputs("ran", f);
  for (int i = 1; i < argc; ++i) std::fprintf(f, " %s", argv[i]);
  return std::fclose(f) == 0 ? 0 : 1;
}
