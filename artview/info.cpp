#include "artview/info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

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
  if (s.data_type == 1 || s.data_type == 5) {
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

}  // namespace

int run_info(const std::vector<std::string>& files) {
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
    ::close(fd);
    std::printf("%s:\n", console::printable(file).c_str());
    if (sauce) {
      print_sauce(*sauce);
    } else {
      std::printf("  no SAUCE record\n");
    }
  }
  std::fflush(stdout);
  return code;
}

}  // namespace artview
