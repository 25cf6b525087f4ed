// Writes the music tests' crafted files into a folder, for the tests in
// the terminal: write_fixtures DIR
#include <cstdio>
#include <exception>
#include <filesystem>

#include "music_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_fixtures DIR\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    for (const music_test::CraftedFile& f : music_test::hostile_modules())
      music_test::write_file(dir / f.name, f.bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_fixtures: %s\n", e.what());
    return 1;
  }
  return 0;
}
