/*
 * Builds files with SAUCE records byte by byte and checks what the parser reads back from them.
 * SauceFields holds a valid record by default; a test changes the fields it cares about,
 * with_sauce turns them into bytes behind some art, and parse_sauce gets the result. Damaged
 * comment blocks and files without a record are covered too, as are the display hints taken from
 * the flags. The last test goes through a real file and read_sauce instead of memory.
 */
#include "artview/sauce.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

using namespace artview;

namespace {

// A SAUCE record as art tools write it, after the picture and its EOF mark.
struct SauceFields {
  std::string title = "Night Watch", author = "kfx", group = "Quorvane", date = "19940412";
  // Does not match the short art the tests use; the parser is expected to hand back the stored
  // number as it is.
  std::uint32_t size = 1234;
  std::uint8_t data_type = 1, file_type = 1;
  std::uint16_t width = 80, height = 50;
  std::uint8_t flags = 0;
  std::string font = "IBM VGA";
  std::vector<std::string> comments;
  int announced_comments = -1;  // the record's count, when not comments.size()
};

// Writes exactly width bytes: shorter text is padded and longer text is cut, so the fields after
// it keep their offsets. "kfx" in 20 bytes is three letters and 17 blanks.
void put(std::vector<std::uint8_t>& out, const std::string& s, std::size_t width, char pad = ' ') {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(i < s.size() ? s[i] : pad));
}
// Low byte first: 80 is written as 50 00 in hex.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::vector<std::uint8_t> with_sauce(std::string art, const SauceFields& f) {
  std::vector<std::uint8_t> out(art.begin(), art.end());
  out.push_back(0x1A);
  if (!f.comments.empty()) {
    // The block stands in front of the record and takes 5 + 64 bytes a comment, 197 for three.
    // Without comments not even the mark is written.
    put(out, "COMNT", 5);
    for (const auto& c : f.comments) put(out, c, 64);
  }
  // From here to the end the pieces must add up to 128 bytes, the fixed length of a record.
  put(out, "SAUCE00", 7);
  put(out, f.title, 35);
  put(out, f.author, 20);
  put(out, f.group, 20);
  put(out, f.date, 8);
  // Low half first makes a little-endian 32-bit number: 1234 is D2 04 00 00.
  put16(out, static_cast<std::uint16_t>(f.size));
  put16(out, static_cast<std::uint16_t>(f.size >> 16));
  out.push_back(f.data_type);
  out.push_back(f.file_type);
  put16(out, f.width);
  put16(out, f.height);
  put16(out, 0);
  put16(out, 0);
  out.push_back(static_cast<std::uint8_t>(
      f.announced_comments >= 0 ? static_cast<std::size_t>(f.announced_comments) : f.comments.size()));
  out.push_back(f.flags);
  // This field is filled up with zero bytes, not blanks, and the reader must drop them to give
  // back "IBM VGA".
  put(out, f.font, 22, '\0');
  return out;
}

TEST(SauceTest, FilesWithoutARecordHaveNone) {
  const std::string art = "\x1b[1;31mhello\x1b[0m";
  std::vector<std::uint8_t> plain(art.begin(), art.end());
  EXPECT_FALSE(parse_sauce(plain));
  EXPECT_FALSE(parse_sauce({}));
  // Shorter than a record, though it starts like one.
  const std::string stub = "SAUCE00 short";
  EXPECT_FALSE(parse_sauce(std::vector<std::uint8_t>(stub.begin(), stub.end())));
  // 128 bytes that are not a record.
  EXPECT_FALSE(parse_sauce(std::vector<std::uint8_t>(128, 'x')));
}

TEST(SauceTest, ReadsTheFieldsOfARecordWithoutComments) {
  SauceFields f;
  f.flags = 0x03;  // iCE colours, 8-pixel letters
  const auto s = parse_sauce(with_sauce("art", f));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "Night Watch");
  EXPECT_EQ(s->author, "kfx");
  EXPECT_EQ(s->group, "Quorvane");
  EXPECT_EQ(s->date, "19940412");
  EXPECT_EQ(s->file_size, 1234u);
  EXPECT_EQ(s->tinfo1, 80);
  EXPECT_EQ(s->tinfo2, 50);
  EXPECT_EQ(s->font_name, "IBM VGA");
  EXPECT_TRUE(s->comments.empty());
  EXPECT_FALSE(s->comments_damaged);
  EXPECT_TRUE(sauce_wants_ice_colours(*s));
  EXPECT_EQ(sauce_letter_spacing(*s), 8);
}

TEST(SauceTest, ReadsTheCommentBlock) {
  SauceFields f;
  // The empty line must survive as an entry of its own, and leading blanks are kept while the
  // padding behind the text goes.
  f.comments = {"Greets to all", "", "     indented"};
  const auto s = parse_sauce(with_sauce("art", f));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->comments, (std::vector<std::string>{"Greets to all", "", "     indented"}));
}

TEST(SauceTest, AMissingCommentBlockIsDamageButTheRecordStands) {
  SauceFields f;
  f.announced_comments = 4;  // no block written
  // Four comments would need 5 + 4 * 64 = 261 bytes before the record, but the art and its EOF
  // mark are 42.
  const auto s = parse_sauce(with_sauce("a long enough picture to hold a block? no", f));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->comments_damaged);
  EXPECT_TRUE(s->comments.empty());
  EXPECT_EQ(s->title, "Night Watch");
  // A count larger than the whole file.
  f.announced_comments = 255;
  const auto t = parse_sauce(with_sauce("", f));
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->comments_damaged);
}

TEST(SauceTest, DisplayHintsOnlyForTextKinds) {
  // Bit 0 asks for iCE colours, bit 1 for 8-pixel and bit 2 for 9-pixel letters; both spacing bits
  // together (0x06) count as no wish. The last three rows set flags on other kinds, where they
  // must be ignored.
  const struct {
    std::uint8_t data_type, file_type, flags;
    bool ice;
    int spacing;
  } cases[] = {
      {1, 1, 0x00, false, 0}, {1, 1, 0x01, true, 0},  {1, 1, 0x02, false, 8}, {1, 1, 0x04, false, 9},
      {1, 1, 0x06, false, 0}, {1, 0, 0x05, true, 9},  {5, 0, 0x01, true, 0},  {1, 3, 0x01, false, 0},
      {2, 0, 0x01, false, 0}, {0, 0, 0x05, false, 0},
  };
  for (const auto& c : cases) {
    SauceFields f;
    f.data_type = c.data_type;
    f.file_type = c.file_type;
    f.flags = c.flags;
    const auto s = parse_sauce(with_sauce("x", f));
    ASSERT_TRUE(s);
    EXPECT_EQ(sauce_wants_ice_colours(*s), c.ice) << int(c.data_type) << "/" << int(c.file_type);
    EXPECT_EQ(sauce_letter_spacing(*s), c.spacing) << int(c.flags);
  }
}

TEST(SauceTest, ReadsTheEndOfAHostFileOnly) {
  test_support::ScratchDir dir;
  // At most 255 comments fit the count byte, so block and record together reach 5 + 255 * 64 + 128
  // = 16453 bytes, well below this length.
  const std::string big(100000, 'z');  // longer than any record with comments
  SauceFields f;
  f.comments = {"one"};
  const auto bytes = with_sauce(big, f);
  const std::string path = (dir.path() / "big.ans").string();
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  // Closing flushes the buffer; read_sauce opens the path anew and could otherwise miss the record
  // at the end.
  std::fclose(out);
  const auto s = read_sauce(path);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->comments, (std::vector<std::string>{"one"}));
  EXPECT_FALSE(read_sauce(dir.path().string()));  // a folder is not a file
  EXPECT_FALSE(read_sauce((dir.path() / "missing.ans").string()));
}

}  // namespace
