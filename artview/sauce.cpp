#include "artview/sauce.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace artview {

namespace {

std::string field_text(std::span<const std::uint8_t> bytes) {
  std::size_t n = bytes.size();
  while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == 0)) --n;
  return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view id) {
  return bytes.size() >= id.size() && std::equal(id.begin(), id.end(), bytes.begin());
}

// Where the kinds of file that carry ANSi flags: character (ASCII, ANSi,
// ANSiMation) and binary text.
bool has_ansi_flags(const Sauce& s) { return (s.data_type == 1 && s.file_type <= 2) || s.data_type == 5; }

}  // namespace

std::optional<Sauce> parse_sauce(std::span<const std::uint8_t> tail) {
  if (tail.size() < sauce_record_size) return std::nullopt;
  const auto record = tail.subspan(tail.size() - sauce_record_size);
  if (!starts_with(record, "SAUCE")) return std::nullopt;
  const std::uint8_t* r = record.data();
  Sauce s;
  s.title = field_text(record.subspan(7, 35));
  s.author = field_text(record.subspan(42, 20));
  s.group = field_text(record.subspan(62, 20));
  s.date = field_text(record.subspan(82, 8));
  s.file_size = le32(r + 90);
  s.data_type = r[94];
  s.file_type = r[95];
  s.tinfo1 = le16(r + 96);
  s.tinfo2 = le16(r + 98);
  s.tinfo3 = le16(r + 100);
  s.tinfo4 = le16(r + 102);
  s.comment_count = r[104];
  s.flags = r[105];
  s.font_name = field_text(record.subspan(106, 22));
  if (s.comment_count > 0) {
    const std::size_t block = 5 + s.comment_count * sauce_comment_line_size;
    const std::size_t before = tail.size() - sauce_record_size;
    if (before >= block && starts_with(tail.subspan(before - block), "COMNT")) {
      auto lines = tail.subspan(before - block + 5, block - 5);
      for (std::size_t i = 0; i < s.comment_count; ++i) {
        s.comments.push_back(field_text(lines.subspan(i * sauce_comment_line_size, sauce_comment_line_size)));
      }
    } else {
      s.comments_damaged = true;
    }
  }
  return s;
}

std::optional<Sauce> read_sauce(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < sauce_record_size) return std::nullopt;
  const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(size, sauce_tail_size));
  // On the stack: the viewer's heap stays for the viewer.
  std::array<std::uint8_t, sauce_tail_size> buffer;
  const auto tail = std::span(buffer).first(take);
  std::size_t got = 0;
  while (got < take) {
    const ssize_t n = ::pread(fd, tail.data() + got, take - got, static_cast<off_t>(size - take + got));
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return parse_sauce(tail);
}

std::optional<Sauce> read_sauce(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto sauce = read_sauce(fd);
  ::close(fd);
  return sauce;
}

bool sauce_wants_ice_colours(const Sauce& sauce) {
  return has_ansi_flags(sauce) && (sauce.flags & 0x01) != 0;
}

int sauce_letter_spacing(const Sauce& sauce) {
  if (!has_ansi_flags(sauce)) return 0;
  switch ((sauce.flags >> 1) & 0x03) {
    case 1: return 8;
    case 2: return 9;
    default: return 0;
  }
}

}  // namespace artview
