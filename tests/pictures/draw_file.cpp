// picture_draw_file FILE COLOURS: decodes FILE and draws it as block
// symbols for an 80 x 24 terminal of 8 x 16 cells in COLOURS (24bit, 256,
// 16), then writes "drawn" on row 25 and waits for a line on its input;
// or writes the refusal there. For the real-terminal test.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/pictures.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: picture_draw_file FILE 24bit|256|16\n");
    return 2;
  }
  const auto colours = console::parse_colour_mode(argv[2]);
  std::ifstream in(argv[1], std::ios::binary);
  if (!colours || !in.is_open()) return 2;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const pictures::Decoded d = pictures::decode_picture(bytes);
  std::string out = "\x1b[2J";
  if (d.picture) {
    out += pictures::draw_picture(*d.picture, {80, 24, 8, 16, pictures::Graphics::symbols, *colours});
    out += "\x1b[25;1Hdrawn";
  } else {
    out += "\x1b[25;1H" + d.refusal;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  return 0;
}
