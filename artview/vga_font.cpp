#include "artview/vga_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cp437.h"
#include "console/program.h"

namespace artview {

namespace {

constexpr std::uint8_t psf1_magic0 = 0x36;
constexpr std::uint8_t psf1_magic1 = 0x04;
constexpr std::uint8_t psf1_mode_512 = 0x01;
constexpr std::uint8_t psf1_mode_has_table = 0x02;
constexpr std::uint8_t psf1_mode_seq = 0x04;
constexpr std::size_t psf1_header_size = 4;
constexpr std::uint16_t table_separator = 0xFFFF;
constexpr std::uint16_t table_sequence_start = 0xFFFE;

constexpr const char* install_hint = "Debian's console-data package installs it";

}  // namespace

std::variant<VgaFont, FontRefusal> parse_psf1(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < psf1_header_size || bytes[0] != psf1_magic0 || bytes[1] != psf1_magic1) {
    return FontRefusal{"is not a PSF1 console font"};
  }
  const std::uint8_t mode = bytes[2];
  const std::uint8_t height = bytes[3];
  if (height != glyph_height) {
    return FontRefusal{"is a font of 8 x " + std::to_string(height) + " glyphs, not 8 x 16"};
  }
  const std::size_t count = (mode & psf1_mode_512) != 0 ? 512 : 256;
  const std::size_t glyph_bytes = count * glyph_height;
  if (bytes.size() < psf1_header_size + glyph_bytes) return FontRefusal{"is cut short"};
  VgaFont font;
  for (std::size_t g = 0; g < 256; ++g) {
    for (std::size_t r = 0; r < glyph_height; ++r) {
      font.glyphs[g][r] = bytes[psf1_header_size + g * glyph_height + r];
    }
  }
  if ((mode & (psf1_mode_has_table | psf1_mode_seq)) == 0) {
    return FontRefusal{"has no Unicode table to show that it is in code page 437 order"};
  }
  // Each glyph's entry: its code points, then sequences (each after
  // 0xFFFE), then 0xFFFF. Every code page 437 character but NUL must be
  // among the single code points of its own glyph.
  std::span<const std::uint8_t> table = bytes.subspan(psf1_header_size + glyph_bytes);
  std::size_t at = 0;
  auto next = [&](std::uint16_t& v) {
    if (at + 2 > table.size()) return false;
    v = static_cast<std::uint16_t>(table[at] | table[at + 1] << 8);
    at += 2;
    return true;
  };
  for (std::size_t g = 0; g < 256; ++g) {
    bool found = g == 0;
    bool in_sequence = false;
    for (std::uint16_t v = 0;;) {
      if (!next(v)) return FontRefusal{"has a Unicode table that is cut short"};
      if (v == table_separator) break;
      if (v == table_sequence_start) {
        in_sequence = true;
      } else if (!in_sequence && v == cp437::to_unicode[g]) {
        found = true;
      }
    }
    if (!found) {
      return FontRefusal{"is not in code page 437 order (glyph " + std::to_string(g) + " is not " +
                         cp437::encode_utf8(cp437::to_unicode[g]) + ")"};
    }
  }
  return font;
}

std::string font_path() {
  const char* p = std::getenv(font_path_variable);
  return p != nullptr && *p != '\0' ? std::string(p) : std::string(default_font_path);
}

VgaFont load_vga_font(const std::string& path) {
  auto refuse = [&](const std::string& why, int code) {
    console::end_program(code, console::program_name() + ": the VGA font " + path + " " + why + " (" +
                                   install_hint + "; " + font_path_variable + " names another)");
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    refuse(std::string("cannot be opened: ") + std::strerror(err), console::runtime_error_number(err, false));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse("is not a plain file", console::rte::access_denied);
  }
  gzFile gz = gzdopen(fd, "rb");
  if (gz == nullptr) {
    ::close(fd);
    refuse("cannot be read", console::rte::disk_read_error);
  }
  std::vector<std::uint8_t> bytes(max_font_bytes + 1);
  const int got = gzread(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(gz);
  if (got < 0) refuse("cannot be read: it is damaged", console::rte::disk_read_error);
  if (static_cast<std::size_t>(got) > max_font_bytes) refuse("is too large to be a console font", 1);
  bytes.resize(static_cast<std::size_t>(got));
  auto parsed = parse_psf1(bytes);
  if (const auto* refusal = std::get_if<FontRefusal>(&parsed)) refuse(refusal->reason, 1);
  return std::get<VgaFont>(parsed);
}

}  // namespace artview
