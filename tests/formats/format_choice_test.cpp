/*
 * Checks how a picture's format is chosen, how the SAUCE record behind the data is cut off, and
 * which formats have a loader. choose_format takes a file name and optional hints from the record:
 * specific hints decide first, then the extension, and ANSI is what remains. A separate query
 * tells whether a group extension asks for iCE colours; such files are still ANSI, so both answers
 * are tested together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artview/formats/picture.h"
#include "support/text_format_fixtures.h"

using namespace artview::formats;

namespace {

TEST(FormatChoice, SauceNamesTheFormatElseTheExtensionElseAnsi) {
  struct Case {
    const char* name;
    // No record at all is nullopt, which is not the same as a record whose hints are all zero;
    // both leave the choice to the name.
    std::optional<SauceHints> sauce;
    Format want;
  };
  const std::vector<Case> cases{
      {"PIECE.ANS", std::nullopt, Format::ansi},
      {"piece", std::nullopt, Format::ansi},
      {"WIDE.BIN", std::nullopt, Format::bin},
      {"dir.xb/PIECE.XB", std::nullopt, Format::xbin},
      {"piece.xbin", std::nullopt, Format::xbin},
      {"OLD.ADF", std::nullopt, Format::artworx},
      {"old.idf", std::nullopt, Format::icedraw},
      {"T.TND", std::nullopt, Format::tundra},
      {"BBS.PCB", std::nullopt, Format::pcboard},
      {"BBS.Avt", std::nullopt, Format::avatar},
      {"GROUP.ICE", std::nullopt, Format::ansi},
      {"dir.bin/PIECE", std::nullopt, Format::ansi},
      // The record's data and file type win over the name.
      {"PIECE.ANS", SauceHints{5, 80, 0, 0, 0}, Format::bin},
      {"PIECE.DAT", SauceHints{6, 0, 0, 0, 0}, Format::xbin},
      {"PIECE.ANS", SauceHints{1, 4, 80, 25, 0}, Format::pcboard},
      {"PIECE.ANS", SauceHints{1, 5, 80, 25, 0}, Format::avatar},
      {"PIECE.ANS", SauceHints{1, 8, 80, 25, 0}, Format::tundra},
      // A record that says only "ANSi" (what many tools write for
      // anything) leaves the choice to the name.
      {"PIECE.ANS", SauceHints{1, 1, 80, 25, 0}, Format::ansi},
      {"PIECE.PCB", SauceHints{1, 1, 80, 25, 0}, Format::pcboard},
      {"PIECE.XB", SauceHints{0, 0, 0, 0, 0}, Format::xbin},
  };
  // Extensions match in either case and come from the last path part, so dir.bin/PIECE is ANSI
  // although its directory ends in .bin.
  for (const Case& c : cases) EXPECT_EQ(choose_format(c.name, c.sauce), c.want) << c.name;
}

TEST(FormatChoice, GroupExtensionsAskForIceColours) {
  for (const char* name : {"A.ICE", "a.ice", "B.CIA", "C.DRK", "D.TRI", "E.TAS"}) {
    EXPECT_TRUE(group_extension_wants_ice(name)) << name;
    EXPECT_EQ(choose_format(name, std::nullopt), Format::ansi) << name;
  }
  // None of these has a group extension: ICE has no dot, A.ICEE has a letter too many and ice.d is
  // a directory.
  for (const char* name : {"A.ANS", "ICE", "A.ICEE", "ice.d/A.ANS", "A.BIN"})
    EXPECT_FALSE(group_extension_wants_ice(name)) << name;
}

TEST(FormatChoice, TheSauceRecordItsCommentsAndTheEofMarkAreNotPictureData) {
  const fixtures::Bytes data{'a', 'b', 'c', 'd'};
  const auto plain = fixtures::with_sauce(data, 5, 2);
  // begin and end come from two separate calls, so they form one range only because the result is
  // a view into the argument and not a copy.
  EXPECT_EQ(std::vector<std::uint8_t>(without_sauce(plain).begin(), without_sauce(plain).end()), data);
  // With a comment block of two lines.
  auto commented = data;
  commented.push_back(0x1A);
  fixtures::put_text(commented, "COMNT");
  // A SAUCE comment line is 64 bytes, so two lines need 128 after the COMNT tag.
  commented.resize(commented.size() + 128, ' ');
  auto record = fixtures::with_sauce({}, 5, 2);
  record.erase(record.begin());  // its own EOF mark
  // With the EOF mark gone, offset 104 is the record's count of comment lines; it has to match the
  // block in front for that block to be cut off too.
  record[104] = 2;
  commented.insert(commented.end(), record.begin(), record.end());
  EXPECT_EQ(std::vector<std::uint8_t>(without_sauce(commented).begin(), without_sauce(commented).end()),
            data);
  // No record: all of it, an EOF mark too.
  const fixtures::Bytes bare{'x', 0x1A, 'y'};
  EXPECT_EQ(without_sauce(bare).size(), bare.size());
}

TEST(FormatChoice, NamesAndLoaders) {
  const std::vector<std::pair<Format, std::string>> names{{Format::ansi, "ANSI"},
                                                          {Format::bin, "BIN"},
                                                          {Format::xbin, "XBin"},
                                                          {Format::artworx, "ArtWorx ADF"},
                                                          {Format::icedraw, "iCE Draw IDF"},
                                                          {Format::tundra, "TundraDraw"},
                                                          {Format::pcboard, "PCBoard"},
                                                          {Format::avatar, "Avatar/0"}};
  for (const auto& [format, name] : names) {
    EXPECT_EQ(format_name(format), name);
    EXPECT_EQ(has_loader(format), format != Format::ansi);
  }
  // ANSI is the one format here that has_loader denies, and asking for it gives no picture even
  // with data present.
  EXPECT_FALSE(load_picture(Format::ansi, fixtures::Bytes{'a'}, std::nullopt).picture);
}

}  // namespace
