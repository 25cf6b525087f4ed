// crunch SOURCE NAME OUTPUT: turns a screen source into a C++ file that
// defines the crunched image `joinform::NAME`.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "crunch/screen_source.h"

namespace {

// A full screen of cells is 4000 bytes; an image near that has lost the
// point of crunching.
constexpr std::size_t size_limit = 3500;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: crunch SOURCE NAME OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "crunch: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const cruncher::ParseResult parsed = cruncher::parse_screen_source(text.str());
  if (!parsed.screen) {
    std::cerr << argv[1] << ": " << parsed.error << "\n";
    return 1;
  }
  const auto bytes = cruncher::crunch_screen(*parsed.screen);
  if (bytes.size() > size_limit) {
    std::cerr << argv[1] << ": crunches to " << bytes.size() << " bytes, more than " << size_limit << "\n";
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  const std::string source = argv[1];
  out << cruncher::crunched_cpp(argv[2], source.substr(source.find_last_of('/') + 1), bytes);
  out.close();
  if (!out) {
    std::cerr << "crunch: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
