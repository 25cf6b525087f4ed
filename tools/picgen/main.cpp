// picgen DIR: writes a small test card in each format into DIR (PIC_GIF.GIF,
// PIC_PNG.PNG, ...), and one 320 x 200 VGA card (VGA.PCX), for trying the
// viewer's pictures by hand and for terminal tests.
#include <cstdio>
#include <fstream>
#include <string>

#include "picgen/picgen.h"

namespace {

bool save(const std::string& path, const picgen::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picgen DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<picgen::Rgb> colours{{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                         {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  const picgen::Indexed card = picgen::test_card(32, 16, 8, colours);
  for (const picgen::FormatName& f : picgen::formats) {
    std::string name = f.name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!save(dir + "/" + name.substr(0, 8) + "." + f.extension, picgen::write(f.format, card))) {
      std::fprintf(stderr, "picgen: cannot write into %s\n", dir.c_str());
      return 1;
    }
  }
  if (!save(dir + "/VGA.PCX",
            picgen::write(picgen::Format::pcx_vga, picgen::test_card(320, 200, 40, colours)))) {
    return 1;
  }
  return 0;
}
