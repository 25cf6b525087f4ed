// Writes OLDPACK.ZIP, a pack as PKZIP 1 made them: ANSIs shrunk, reduced
// with each factor and imploded with both windows, and two members that
// cannot be shown (an LZMA one and one with a wrong CRC-32), plus each
// member's bytes as a plain file NAME in the given folder.
//
//   old_zip_fixture ZIPFILE PLAIN_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "support/old_zip_encoders.h"

namespace {

std::string picture(int seed) {
  std::string s = "\x1b[0m\x1b[2J";
  for (int y = 0; y < 20; ++y) {
    s += "\x1b[" + std::to_string(y + 2) + ";" + std::to_string(3 + (y * seed) % 11) + "H";
    s += "\x1b[" + std::to_string((y + seed) % 2) + ";" + std::to_string(31 + (y + seed) % 7) + ";4" +
         std::to_string((y / 3 + seed) % 8) + "m";
    for (int x = 0; x < 40 + (y * 7) % 20; ++x)
      s += static_cast<char>(x % 6 == 0 ? 0xDB : 0xB0 + (x + y) % 3);
    s += "\x1b[0m piece " + std::to_string(seed) + " row " + std::to_string(y);
  }
  return s + "\x1b[0m\r\n\x1a" + "SAUCE00 after the end mark";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: old_zip_fixture ZIPFILE PLAIN_DIR\n");
    return 2;
  }
  const struct {
    const char* name;
    std::uint16_t method;
    std::uint16_t flags;
  } packings[] = {{"SHRUNK.ANS", 1, 0},  {"REDUCE1.ANS", 2, 0}, {"REDUCE2.ANS", 3, 0}, {"REDUCE3.ANS", 4, 0},
                  {"REDUCE4.ANS", 5, 0}, {"IMPL4K.ANS", 6, 0},  {"IMPL8K.ANS", 6, 6}};
  std::vector<old_zip::RawMember> members;
  int seed = 1;
  for (const auto& p : packings) {
    const std::string bytes = picture(seed++);
    members.push_back(old_zip::packed(p.name, p.method, bytes, p.flags));
    std::ofstream(std::string(argv[2]) + "/" + p.name, std::ios::binary) << bytes;
  }
  auto lzma = old_zip::packed("NIGHT.ANS", 0, "packed by something newer");
  lzma.method = 14;
  members.push_back(lzma);
  auto bad = old_zip::packed("BADCRC.ANS", 1, picture(9));
  bad.crc ^= 0x8000;
  members.push_back(bad);
  std::ofstream(argv[1], std::ios::binary) << old_zip::zip_archive(members);
  return 0;
}
