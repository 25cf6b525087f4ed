#include "artview/info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "artview/picture_file.h"
#include "artview/piece.h"
#include "artview/sauce.h"
#include "console/cp437.h"
#include "console/program.h"

namespace artview {

namespace {

const char* data_type_name(std::uint8_t t) {
  constexpr const char* names[] = {"none",        "character", "bitmap",  "vector",    "audio",
                                   "binary text", "XBin",      "archive", "executable"};
  return t < std::size(names) ? names[t] : "unknown";
}

void print_field(const char* name, const std::string& cp437_text) {
  std::printf("  %-12s %s\n", name, cp437::to_utf8(cp437_text).c_str());
}

void print_sauce(const Sauce& s) {
  print_field("title:", s.title);
  print_field("author:", s.author);
  print_field("group:", s.group);
  print_field("date:", s.date);
  std::printf("  %-12s %u\n", "size:", s.file_size);
  std::printf("  %-12s %s (%u), file type %u\n", "data type:", data_type_name(s.data_type), s.data_type,
              s.file_type);
  if (s.data_type == 5) {
    // Binary text keeps its width in the file type (half of it), its
    // height nowhere: the picture's own line below has both.
    std::printf("  %-12s %u columns (the file type's %u, doubled)\n", "width:", 2u * s.file_type,
                s.file_type);
  } else if (s.data_type == 1) {
    std::printf("  %-12s %u x %u\n", "dimensions:", s.tinfo1, s.tinfo2);
  } else {
    std::printf("  %-12s %u %u %u %u\n", "type info:", s.tinfo1, s.tinfo2, s.tinfo3, s.tinfo4);
  }
  const int spacing = sauce_letter_spacing(s);
  std::printf("  %-12s 0x%02X (%s%s)\n", "flags:", s.flags,
              sauce_wants_ice_colours(s) ? "iCE colours" : "blinking",
              spacing == 9   ? ", 9-pixel letters"
              : spacing == 8 ? ", 8-pixel letters"
                             : "");
  print_field("font:", s.font_name);
  if (s.comments_damaged) {
    std::printf("  %-12s %u lines announced, block missing or damaged\n", "comments:", s.comment_count);
  }
  for (std::size_t i = 0; i < s.comments.size(); ++i) print_field(i == 0 ? "comments:" : "", s.comments[i]);
}

// How the viewer and --render draw the file.
void print_drawing(const Piece& piece) {
  const bool modern = piece.choice.dialect == PieceDialect::modern;
  std::printf("  %-12s %s (%s)\n", "dialect:", modern ? "modern" : "ANSI.SYS 1993",
              piece.choice.reason.c_str());
  const bool sauce_rows = piece.sauce && piece.sauce->data_type == 1 && piece.sauce->tinfo2 > 0;
  if (sauce_rows) {
    std::printf("  %-12s %d x %u\n", "canvas:", piece.columns, piece.sauce->tinfo2);
  } else {
    std::printf("  %-12s %d columns\n", "canvas:", piece.columns);
  }
  std::printf("  %-12s %s\n",
              "aspect:", piece.crt_aspect ? "4:3 CRT (rows 1.35 times as tall)" : "square pixels");
}

// What the viewer makes of a file in one of the other formats (or of an
// ANSI under a group's own extension): its format, its size in cells, and
// whether it brings its own palette and font; or why it is refused.
void print_picture(int fd, const std::string& file, const std::optional<Sauce>& sauce) {
  const formats::Format format = picture_format(file, sauce);
  if (!formats::has_loader(format)) {
    if (formats::group_extension_wants_ice(file))
      std::printf("  %-12s ANSI with iCE colours (a group's extension)\n", "format:");
    return;
  }
  const std::string name(formats::format_name(format));
  const formats::Loaded loaded = load_picture_file(fd, format, sauce);
  if (!loaded.picture) {
    std::printf("  %-12s %s, refused: %s\n", "format:", name.c_str(), loaded.reason.c_str());
    return;
  }
  const formats::Picture& p = *loaded.picture;
  std::printf("  %-12s %s, %d x %d%s\n", "format:", name.c_str(), p.width, p.height,
              p.ice ? ", iCE colours" : "");
  std::printf("  %-12s %s\n", "palette:",
              p.palette                 ? "its own 16 colours"
              : !p.true_colours.empty() ? "24-bit colours a cell"
                                        : "none (the VGA colours)");
  if (p.font) {
    std::printf("  %-12s %d glyphs of 8 x %d\n", "own font:", p.font->glyph_count, p.font->height);
  } else {
    std::printf("  %-12s none (code page 437)\n", "own font:");
  }
}

}  // namespace

int run_info(const std::vector<std::string>& files, const Options& options) {
  int code = 0;
  for (const std::string& file : files) {
    // Opened once, without following a link or waiting on a FIFO, and
    // checked to be a plain file before its end is read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int err = fd < 0 ? errno : 0;
      if (fd >= 0) ::close(fd);
      std::fprintf(stderr, "artview: %s: %s\n", console::printable(file).c_str(),
                   err != 0 ? std::strerror(err) : "not a regular file");
      code = 1;
      continue;
    }
    const auto sauce = read_sauce(fd);
    std::printf("%s:\n", console::printable(file).c_str());
    if (sauce) {
      print_sauce(*sauce);
    } else {
      std::printf("  no SAUCE record\n");
    }
    print_picture(fd, file, sauce);
    // The interpreter's reading, for the files it reads.
    if (!formats::has_loader(picture_format(file, sauce))) print_drawing(read_piece(fd, options));
    ::close(fd);
  }
  std::fflush(stdout);
  return code;
}

}  // namespace artview
