// ZIP archives read by the helper process: PKUNZIP through the helper says
// and leaves what it does with the reader of this process, archive by
// archive; a helper killed by its filter in the middle of a question
// answers as a damaged archive or member; and the answers' parsers turn
// down every cut or bent answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/zip_source.h"
#include "archive_fixture.h"
#include "dos/command_line.h"
#include "dos/pkunzip_zip.h"
#include "music/zip_job.h"
#include "support/old_zip_encoders.h"

using namespace archive_test;
using artview::run_through_shell;

namespace {

// The helper's test hook: what it tries (and is killed for) once its job
// is under way.
constexpr const char* try_variable = "QZ_HELPER_TRY";

class ZipInHelper : public InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    unsetenv(try_variable);
    make_zip("TEST.ZIP", {{"CAT.ANS", awkward_bytes(20000), false},
                          {"dog.ans", std::string(30000, 'd') + "\x1a tail", true},
                          {"ART/BIRD.ANS", "bird in a folder", true}});
    make_zip("BADCRC.ZIP", {{"BAD.ANS", "some stored bytes to damage", false}});
    std::string bytes = *read_file("BADCRC.ZIP");
    bytes[bytes.find("some stored") + 3] ^= 0x20;
    write_file("BADCRC.ZIP", bytes);
    write_file("JUNK.ZIP", "this is not an archive at all, though it is called one");
    const std::string text(3000, 'x');
    write_file("OLD.ZIP", old_zip::zip_archive({old_zip::packed("SHRUNK.ANS", 1, text),
                                                old_zip::packed("IMPLODED.ANS", 6, text, 6),
                                                old_zip::packed("REDUCED.ANS", 5, text)}));
  }
  void TearDown() override {
    unsetenv(try_variable);
    archive::set_zip_opener(nullptr);
    InScratchDir::TearDown();
  }

  struct Run {
    std::string screen;
    std::set<std::string> files;
    std::map<std::string, std::string> contents;
  };
  Run run_with(archive::ZipOpener opener, const std::string& line) {
    archive::set_zip_opener(opener);
    const fs::path out = "OUT";
    fs::remove_all(out);
    fs::create_directory(out);
    console::clear_window();
    run_through_shell(line);
    Run r{screen(), names_in(out), {}};
    for (const auto& name : r.files) r.contents[name] = *read_file(out / name);
    return r;
  }
};

TEST_F(ZipInHelper, PkunzipSaysAndLeavesWhatTheLocalReaderDoes) {
  const char* lines[] = {
      "Pkunzip -v test.zip",
      "Pkunzip -o test.zip OUT/",
      "Pkunzip -o test.zip DOG.ANS OUT/",
      "Pkunzip -o BADCRC.ZIP BAD.ANS OUT/",
      "Pkunzip -o JUNK.ZIP CAT.ANS OUT/",
      "Pkunzip -v OLD.ZIP",
      "Pkunzip -o OLD.ZIP OUT/",
      "Pkunzip -o TEST.ZIP FISH.ANS OUT/",
  };
  for (const char* line : lines) {
    const Run local = run_with(archive::open_local_zip, line);
    const Run helper = run_with(minimod::open_zip_in_helper, line);
    EXPECT_EQ(helper.screen, local.screen) << line;
    EXPECT_EQ(helper.contents, local.contents) << line;
    EXPECT_NE(local.screen, console::screen_text(console::TextConsole{})) << line;
  }
  // The unpacking was real: the members' bytes came through the helper.
  const Run all = run_with(minimod::open_zip_in_helper, "Pkunzip -o OLD.ZIP OUT/");
  EXPECT_EQ(all.files, (std::set<std::string>{"IMPLODED.ANS", "REDUCED.ANS", "SHRUNK.ANS"}));
  EXPECT_EQ(all.contents.at("IMPLODED.ANS"), std::string(3000, 'x'));
}

// The helper reads the members' times in UTC; the listing shows them in
// the viewer's zone as the local reader does, in any zone.
TEST_F(ZipInHelper, TimesAreTheViewersLocalTimes) {
  const char* old = std::getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  const char* zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3",
                         "NZST-12NZDT,M9.5.0,M4.1.0/3"};
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    tzset();
    const Run local = run_with(archive::open_local_zip, "Pkunzip -v test.zip");
    const Run helper = run_with(minimod::open_zip_in_helper, "Pkunzip -v test.zip");
    EXPECT_EQ(helper.screen, local.screen) << zone;
  }
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(ZipInHelper, AHelperKilledMidQuestionIsADamagedArchiveOrMember) {
  // Killed while it lists: the archive is damaged.
  setenv(try_variable, "open", 1);
  const Run listed = run_with(minimod::open_zip_in_helper, "Pkunzip -o test.zip CAT.ANS OUT/");
  EXPECT_NE(listed.screen.find("(E) test.zip is damaged or not a ZIP file"), std::string::npos)
      << listed.screen;
  EXPECT_TRUE(listed.files.empty());
  unsetenv(try_variable);

  // Killed in each question after the listing: the member is damaged, and
  // what a helper wrote into the output before it died is not its data.
  archive::ZipOpenError error{};
  const auto zip = minimod::open_zip_in_helper("TEST.ZIP", error);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zip->entry_count(), 3u);
  const auto m = zip->member(0);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->raw_name, "CAT.ANS");
  const char* kills[] = {"open", "socket", "fork", "exec", "limits"};
  for (const char* kill : kills) {
    setenv(try_variable, kill, 1);
    EXPECT_EQ(zip->check_member(*m), archive::MemberFailure::damaged) << kill;
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(zip->unpack_member(*m, fileno(out)).failure, archive::MemberFailure::damaged) << kill;
    std::fclose(out);
    std::vector<std::uint8_t> tail{1};
    EXPECT_EQ(zip->member_tail(*m, 1u << 20, 128, tail).failure, archive::MemberFailure::damaged) << kill;
    EXPECT_TRUE(tail.empty()) << kill;
  }
  unsetenv(try_variable);
  // The same source answers again once its helpers are let be.
  std::vector<std::uint8_t> tail;
  EXPECT_EQ(zip->member_tail(*m, 1u << 20, 128, tail).failure, archive::MemberFailure::none);
  EXPECT_EQ(tail.size(), 128u);
}

TEST(ZipAnswers, ListingsAndAnswersGoThereAndBackAndCutOnesAreTurnedDown) {
  minimod::ZipListing l;
  l.entries = 4;
  archive::ZipMember a;
  a.index = 0;
  a.raw_name = "NIGHT.ANS";
  a.size = 1234;
  a.compressed_size = 99;
  a.crc = 0xDEADBEEF;
  a.method = 6;
  a.sizes_known = true;
  a.mtime = 757080000;
  archive::ZipMember b = a;
  b.index = 3;
  b.raw_name = "N\x81IT.ANS";
  b.utf8_name = "N\xc3\xbcIT.ANS";
  b.encrypted = true;
  b.mtime.reset();
  l.members = {{a, true}, {b, false}};
  const std::string bytes = minimod::encode_listing(l);
  const auto back = minimod::parse_listing(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->entries, 4u);
  ASSERT_EQ(back->members.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& want = l.members[i];
    const auto& got = back->members[i];
    EXPECT_EQ(got.method_read, want.method_read);
    EXPECT_EQ(got.member.index, want.member.index);
    EXPECT_EQ(got.member.raw_name, want.member.raw_name);
    EXPECT_EQ(got.member.utf8_name, want.member.utf8_name);
    EXPECT_EQ(got.member.size, want.member.size);
    EXPECT_EQ(got.member.compressed_size, want.member.compressed_size);
    EXPECT_EQ(got.member.crc, want.member.crc);
    EXPECT_EQ(got.member.method, want.member.method);
    EXPECT_EQ(got.member.encrypted, want.member.encrypted);
    EXPECT_EQ(got.member.sizes_known, want.member.sizes_known);
    EXPECT_EQ(got.member.mtime, want.member.mtime);
  }
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(minimod::parse_listing(bytes.substr(0, cut)).has_value()) << cut;
  EXPECT_FALSE(minimod::parse_listing(bytes + "x").has_value());

  // Members out of order, or past the count of entries.
  const struct {
    const char* what;
    std::uint64_t entries, first, second;
  } bent[] = {{"out of order", 4, 3, 0}, {"twice", 4, 3, 3}, {"past the count", 3, 0, 3}};
  for (const auto& c : bent) {
    minimod::ZipListing w = l;
    w.entries = c.entries;
    w.members[0].member.index = c.first;
    w.members[1].member.index = c.second;
    EXPECT_FALSE(minimod::parse_listing(minimod::encode_listing(w)).has_value()) << c.what;
  }

  const minimod::ZipAnswer answer{{archive::MemberFailure::damaged, "CRC-32 wrong"}, {1, 2, 3}};
  const std::string ab = minimod::encode_answer(answer);
  const auto got = minimod::parse_answer(ab);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->decoding.failure, archive::MemberFailure::damaged);
  EXPECT_EQ(got->decoding.detail, "CRC-32 wrong");
  EXPECT_EQ(got->tail, answer.tail);
  for (std::size_t cut = 0; cut < ab.size(); ++cut)
    EXPECT_FALSE(minimod::parse_answer(ab.substr(0, cut)).has_value()) << cut;
  std::string unknown = ab;
  unknown[0] = 9;
  EXPECT_FALSE(minimod::parse_answer(unknown).has_value());
}

}  // namespace
