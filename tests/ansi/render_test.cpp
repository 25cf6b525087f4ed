// The render mode: files through the interpreter on a headless console, the
// screen written as a .BIN image.
#include "artview/render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/cp437.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path fixtures = ANSI_FIXTURES;

// A .BIN image: 2000 cells of character then attribute, blanks in 0x07
// unless put() says otherwise.
struct BinImage {
  std::string bytes;
  BinImage() {
    for (int i = 0; i < console::screen_size; ++i) bytes += " \x07";
  }
  // Writes UTF-8 text from (x, y) on in one attribute.
  BinImage& put(int x, int y, std::string_view utf8, std::uint8_t attr) {
    const std::string text = cp437::from_utf8(utf8).value();
    for (char c : text) {
      const auto at = static_cast<std::size_t>(((y - 1) * console::screen_width + x - 1) * 2);
      bytes[at] = c;
      bytes[at + 1] = static_cast<char>(attr);
      ++x;
    }
    return *this;
  }
};

using test_support::read_all;

void write_all(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The first differing cell, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.size()) + " not " + std::to_string(want.size());
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      const std::size_t cell = i / 2;
      return "cell " + std::to_string(cell % 80 + 1) + "," + std::to_string(cell / 80 + 1) +
             (i % 2 ? " attribute" : " character");
    }
  }
  return "none";
}

struct RenderResult {
  int code = 0;
  std::string out;    // stdout
  std::string err;    // stderr
  std::string image;  // the OUT file, empty if none
  bool has_image = false;
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ansi_render_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  RenderResult render(const std::vector<std::string>& files, const fs::path& out_path = {},
                      bool whole = false) {
    const fs::path out = out_path.empty() ? dir / "out.bin" : out_path;
    fs::remove(out);
    RenderResult r;
    artview::Options options;
    options.mode = artview::RunMode::render;
    options.render_out = out.string();
    options.render_whole = whole;
    options.files = files;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.code = artview::run_render(options);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    r.has_image = fs::exists(out);
    if (r.has_image) r.image = read_all(out);
    return r;
  }

  std::string fixture(const char* name) { return (fixtures / name).string(); }

  fs::path dir;
};

TEST_F(RenderTest, ArtPieceGivesItsScreenImageAndFinalCursor) {
  const RenderResult r = render({fixture("box.ans")});
  ASSERT_EQ(r.code, 0) << r.err;
  BinImage want;
  want.put(1, 1, "┌────────┐", 0x1F)
      .put(1, 2, "│", 0x1F)
      .put(2, 2, "Quorvane", 0x1E)
      .put(10, 2, "│", 0x1F)
      .put(1, 3, "└────────┘", 0x1F)
      .put(20, 5, "░▒▓█", 0x04)
      .put(24, 5, "█▓▒░", 0x02)
      .put(30, 2, "x", 0x05);
  EXPECT_EQ(r.image, want.bytes) << first_difference(r.image, want.bytes);
  EXPECT_EQ(r.out, "cursor=31,2 attr=0x05\n");
  EXPECT_EQ(r.err, "");
  // The cursor report went nowhere: no keys wait.
  EXPECT_EQ(console::text_console.key_count, 0);
}

TEST_F(RenderTest, StateCarriesFromOneFileToTheNext) {
  // first_half stops at its end-of-file mark inside "ESC [ 1 ; 3"; second_half goes on
  // with "2m", so reverse video, the sequence and the saved cursor carry.
  const RenderResult r = render({fixture("first_half.ans"), fixture("second_half.ans")});
  ASSERT_EQ(r.code, 0) << r.err;
  BinImage want;
  want.put(1, 1, "AB", 0x70).put(3, 1, "E", 0xA0).put(10, 10, "D", 0xA0);
  EXPECT_EQ(r.image, want.bytes) << first_difference(r.image, want.bytes);
  EXPECT_EQ(r.out, "cursor=4,1 attr=0xA0\n");
}

TEST_F(RenderTest, ScreenIsNotClearedBetweenFiles) {
  write_all(dir / "a.ans", "first\r\n");
  write_all(dir / "b.ans", "second");
  const RenderResult r = render({(dir / "a.ans").string(), (dir / "b.ans").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  BinImage want;
  want.put(1, 1, "first", 0x07).put(1, 2, "second", 0x07);
  EXPECT_EQ(r.image, want.bytes) << first_difference(r.image, want.bytes);
  EXPECT_EQ(r.out, "cursor=7,2 attr=0x07\n");
}

TEST_F(RenderTest, EmptyFilesAndEarlyEndMarksGiveTheBlankStartScreen) {
  write_all(dir / "empty.ans", "");
  write_all(dir / "mark.ans", "\32hidden");
  const RenderResult r = render({(dir / "empty.ans").string(), (dir / "mark.ans").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.image, BinImage().bytes);
  EXPECT_EQ(r.out, "cursor=1,1 attr=0x07\n");
}

TEST_F(RenderTest, RenderStartsAfresh) {
  // A run left reverse video on and a sequence open; the next run must not
  // see either.
  write_all(dir / "open.ans", "\33[7m\33[1;3");
  ASSERT_EQ(render({(dir / "open.ans").string()}).code, 0);
  write_all(dir / "plain.ans", "1mZ");
  const RenderResult r = render({(dir / "plain.ans").string()});
  EXPECT_EQ(r.image, BinImage().put(1, 1, "1mZ", 0x07).bytes);
}

TEST_F(RenderTest, BellsCostNoRealTime) {
  write_all(dir / "bells.ans", std::string(10000, '\7') + "done");
  const RenderResult r = render({(dir / "bells.ans").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.image, BinImage().put(1, 1, "done", 0x07).bytes);
}

struct FailureCase {
  const char* what;
  std::vector<std::string> files;  // "@" stands for the test directory
  std::string out;                 // empty: the usual OUT
  int code;
  const char* named;  // the file the message names
};

TEST_F(RenderTest, UnreadableFileOrUnwritableOutEndsWithItsRunTimeErrorNumber) {
  const std::string d = dir.string();
  const FailureCase cases[] = {
      {"missing file", {fixture("box.ans"), d + "/no such.ans"}, "", 2, "no such.ans"},
      {"a file as folder", {fixture("box.ans") + "/x.ans"}, "", 3, "x.ans"},
      {"a folder", {d}, "", 5, d.c_str()},
      {"OUT in a missing folder", {fixture("box.ans")}, d + "/nowhere/out.bin", 2, "out.bin"},
  };
  for (const auto& c : cases) {
    const RenderResult r = c.out.empty() ? render(c.files) : render(c.files, c.out);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("(run-time error " + std::to_string(c.code) + ")"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_FALSE(r.has_image) << c.what;
  }
}

// Byte streams with plenty of sequences, broken sequences, quotes, text
// blocks and control bytes, but no end-of-file mark.
std::string random_stream(std::mt19937& rng, std::size_t pieces) {
  // clang-format off
  static constexpr const char* fragments[] = {
      "\33[", "\33[=", "\33[?", "\33[M", "\33", ";", "m", "H", "f", "J", "K", "A", "B", "C", "D", "L", "M",
      "s", "u", "h", "l", "n", "6n", "p", "\"", "'", "\3", "\r\n", "\t", "\b", "\7", "\xDB\xDC\xDF",
      "\xB0\xB1\xB2", "text", "0", "1", "2", "7", "31", "44", "99", "65536",
  };
  // clang-format on
  std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (rng() % 5 == 0) {
      const char b = static_cast<char>(byte(rng));
      if (b != '\x1A') s.push_back(b);
    } else {
      s += fragments[pick(rng)];
    }
  }
  return s;
}

TEST_F(RenderTest, SplittingTheInputAtAnyOffsetGivesTheSameScreen) {
  std::mt19937 rng(20240517);
  std::vector<std::string> streams = {read_all(fixtures / "box.ans").substr(0, 120)};
  for (int i = 0; i < 6; ++i) streams.push_back(random_stream(rng, 60));
  const std::string whole = (dir / "whole.ans").string();
  const std::string head = (dir / "head.ans").string();
  const std::string tail = (dir / "tail.ans").string();
  for (const std::string& s : streams) {
    ASSERT_EQ(s.find('\x1A'), std::string::npos);
    write_all(whole, s);
    const RenderResult once = render({whole});
    ASSERT_EQ(once.code, 0) << once.err;
    for (std::size_t k = 0; k <= s.size(); ++k) {
      write_all(head, s.substr(0, k));
      write_all(tail, s.substr(k));
      const RenderResult split = render({head, tail});
      ASSERT_EQ(split.image, once.image)
          << "split at " << k << ": " << first_difference(split.image, once.image) << " in "
          << cp437::to_utf8(s);
      ASSERT_EQ(split.out, once.out) << "split at " << k;
    }
  }
}

}  // namespace
