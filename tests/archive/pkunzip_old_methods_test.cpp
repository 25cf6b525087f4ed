// The built-in PKUNZIP on members packed the PKZIP 1 way (Shrink, Reduce,
// Implode): unpacked byte for byte, each check of the central directory
// applied, what it did in the outcome the viewer reads, and nothing left of
// a member it could not unpack.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cinttypes>
#include <functional>

#include "archive/zip_source.h"
#include "archive_fixture.h"
#include "dos/command_line.h"
#include "dos/pkunzip_zip.h"
#include "music/zip_job.h"
#include "support/old_zip_encoders.h"
#include "support/private_tmpfs.h"

using namespace archive_test;
using artview::run_through_shell;
namespace command = artview::command;
using command::UnpackFailure;

namespace {

// Adds whole rows until the text is at least the asked size, then cuts it to exactly that size.
// The result depends on the arguments alone, so a test can call this again to get the bytes it
// expects. With seed 1, row 0 gets colour 31 + 1 % 7 = 32 and 30 shading characters.
std::string art(int seed, std::size_t size) {
  std::string s;
  for (int line = 0; s.size() < size; ++line) {
    s += "\x1b[" + std::to_string(31 + (line + seed) % 7) + "m";
    for (int i = 0; i < 30 + (line * seed) % 40; ++i) s += static_cast<char>(0xB0 + (i + line) % 4);
    s += " member " + std::to_string(seed) + " row " + std::to_string(line) + "\r\n";
  }
  // The last row overshoots, so the cut may fall inside an escape sequence; the unpackers see only
  // bytes and do not mind.
  s.resize(size);
  return s;
}

// Gives each test the scratch directory of InScratchDir with an empty OUT in it, so that whatever
// names_in(out) finds was put there by the command under test.
class PkunzipOld : public InScratchDir {
 protected:
  void SetUp() override {
    // The base goes first: OUT is a relative path and is made in whatever directory is current.
    InScratchDir::SetUp();
    fs::create_directory(out);
  }
  void write_zip(const fs::path& p, const std::vector<old_zip::RawMember>& members) {
    write_file(p, old_zip::zip_archive(members));
  }
  // Unpacks one member into OUT/ with the messages discarded.
  std::optional<command::UnpackOutcome> unpack(const std::string& zip, const std::string& member) {
    // The outcome outlives a command. Without forgetting it, a run that set none would hand back
    // that of the run before.
    command::forget_unpack_outcome();
    run_through_shell("Pkunzip -o " + zip + " " + member + " OUT/ > Nul");
    return command::last_unpack_outcome();
  }
  const fs::path out = "OUT";
};

// Packs ten members into one archive, checks how the listing names their methods, then unpacks
// them one at a time and compares screen, outcome and bytes.
TEST_F(PkunzipOld, EachOldMethodUnpacksByteForByteAndSaysItsVerb) {
  const struct {
    std::uint16_t method;
    // For Implode, bit 1 (2) picks the 8K window and bit 2 (4) the third tree, so 6 has both and 0
    // neither.
    std::uint16_t flags;
    const char* name;
    const char* listed;
    const char* verb;
  } cases[] = {{1, 0, "SHRUNK.ANS", "Shrunk", "Unshrinking"},  {2, 0, "REDUCE1.ANS", "Reduced1", "Expanding"},
               {3, 0, "REDUCE2.ANS", "Reduced2", "Expanding"}, {4, 0, "REDUCE3.ANS", "Reduced3", "Expanding"},
               {5, 0, "REDUCE4.ANS", "Reduced4", "Expanding"}, {6, 0, "IMPL4K2.ANS", "Imploded", "Exploding"},
               {6, 2, "IMPL8K2.ANS", "Imploded", "Exploding"}, {6, 4, "IMPL4K3.ANS", "Imploded", "Exploding"},
               {6, 6, "IMPL8K3.ANS", "Imploded", "Exploding"}, {0, 0, "STORED.ANS", "Stored", "Extracting"}};
  // Each member has its own seed, so bytes taken from a neighbouring member would not compare
  // equal.
  const auto data = [](int i) { return art(i + 1, 40000); };
  std::vector<old_zip::RawMember> members;
  for (int i = 0; i < 10; ++i)
    members.push_back(old_zip::packed(cases[i].name, cases[i].method, data(i), cases[i].flags));
  // A comment after the central directory: the flags are still found.
  write_file("OLD.ZIP",
             old_zip::zip_archive(members, std::string(3000, 'c') +
                                               "PK\x05\x06 in the comment, and room for a record after it"));

  run_through_shell("Pkunzip -v OLD.ZIP");
  for (int i = 0; i < 10; ++i) {
    // The search line, a blank row and two heading rows come first, so member i stands on row 5 +
    // i, the ten of them on rows 5 to 14.
    const std::string r = row(5 + i);
    EXPECT_NE(r.find(cases[i].listed), std::string::npos) << r;
    EXPECT_TRUE(r.ends_with(cases[i].name)) << r;
  }
  for (int i = 0; i < 10; ++i) {
    const auto& c = cases[i];
    // The fixed row numbers below hold only when the command starts on an empty screen.
    console::clear_window();
    command::forget_unpack_outcome();
    run_through_shell(std::string("Pkunzip -o OLD.ZIP ") + c.name + " OUT/");
    EXPECT_EQ(row(3), std::string("  ") + c.verb + ": " + c.name) << screen();
    // An empty row below the verb means that no complaint followed it.
    EXPECT_EQ(row(4), "") << screen();
    ASSERT_TRUE(command::last_unpack_outcome().has_value());
    EXPECT_EQ(command::last_unpack_outcome()->failure, UnpackFailure::none)
        << c.name << ": " << command::failure_reason(*command::last_unpack_outcome());
    // Compared inside EXPECT_TRUE, so a mismatch prints the name and not 40,000 bytes of control
    // codes.
    EXPECT_TRUE(read_file(out / c.name) == data(i)) << c.name;
  }
}

// Four kinds of damage to each of four methods, then four cases made for one method: 20 archives,
// each of which must give damaged_member, the right words and an empty OUT.
TEST_F(PkunzipOld, DamagedMembersAreReportedAndLeaveNoFile) {
  const std::string data = art(7, 30000);
  // Packs afresh at each call, so every case starts from a sound member and carries one fault
  // only.
  const auto member = [&](std::uint16_t method) { return old_zip::packed("M.ANS", method, data); };
  struct Case {
    const char* name;
    old_zip::RawMember m;
    const char* detail;
  };
  std::vector<Case> cases;
  for (std::uint16_t method : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{5}, std::uint16_t{6}}) {
    auto wrong_crc = member(method);
    // One flipped bit of the checksum: the data still decode to their full length, and only the
    // last comparison can notice.
    wrong_crc.crc ^= 1;
    cases.push_back({"wrong CRC-32", wrong_crc, "CRC-32 wrong"});
    auto cut = member(method);
    cut.compressed.resize(cut.compressed.size() / 2);
    cases.push_back({"compressed size cut in half", cut, "compressed data ends early"});
    auto larger = member(method);
    // Declares 30,100 bytes where the data hold 30,000, so the decoder runs out of input while it
    // still owes 100.
    larger.size += 100;
    cases.push_back({"declared size larger", larger, "compressed data ends early"});
    auto smaller = member(method);
    // Declares 29,900 bytes. Decoding reaches that size without trouble, but the stored CRC-32
    // covers all 30,000, so this shows up as a wrong checksum.
    smaller.size -= 100;
    cases.push_back({"declared size smaller", smaller, "CRC-32 wrong"});
  }
  auto bad_code = member(1);
  // Shrink starts with 9-bit codes, lowest bit first. 0x41 and the low bit of 0x58 give 65; the
  // other seven bits of 0x58 (44) and the low two of 0x02 (2 * 128) give 300. After one literal no
  // code that high has been defined.
  bad_code.compressed = std::string("\x41\x58\x02", 3) + bad_code.compressed;  // 'A', then code 300
  cases.push_back({"undefined code", bad_code, "undefined code"});
  auto bad_sets = member(3);
  // Reduced data open with the follower sets, each led by a six-bit count. The low six bits of
  // 0x3F are 63, more than the 32 followers a set may have.
  bad_sets.compressed[0] = '\x3F';  // byte 255's set of 63 bytes
  cases.push_back({"bad follower sets", bad_sets, "bad follower sets"});
  auto bad_tree = member(6);
  // The first byte of a tree is its count of length bytes less one. Zero leaves a single byte,
  // which describes 16 codes at most, too few for any Implode tree.
  bad_tree.compressed[0] = '\x00';  // the first tree holds one length only
  cases.push_back({"bad tree", bad_tree, ""});
  auto stored = member(0);
  // Stored data have no decoder to run dry, so the mismatch of the two sizes is reported in words
  // of its own.
  stored.size += 1;
  cases.push_back({"stored, declared size larger", stored, "wrong size"});

  for (const auto& c : cases) {
    write_zip("BAD.ZIP", {c.m});
    console::clear_window();
    command::forget_unpack_outcome();
    run_through_shell("Pkunzip -o BAD.ZIP M.ANS OUT/");
    const auto o = command::last_unpack_outcome();
    ASSERT_TRUE(o.has_value()) << c.name;
    EXPECT_EQ(o->failure, UnpackFailure::damaged_member) << c.name << " " << c.m.method;
    // An empty detail in the table means that the wording is left open, but some wording must be
    // there.
    if (*c.detail) {
      EXPECT_EQ(o->detail, c.detail) << c.name << " " << c.m.method;
    } else {
      EXPECT_FALSE(o->detail.empty()) << c.name;  // the decoder's own words
    }
    EXPECT_EQ(command::failure_reason(*o), "damaged member (" + o->detail + ")");
    // The screen has one message for a wrong checksum and another for all other damage, while the
    // outcome keeps the exact detail.
    const std::string message = o->detail == "CRC-32 wrong" ? "M.ANS fails CRC check" : "M.ANS is damaged";
    EXPECT_NE(screen().find(message), std::string::npos) << c.name << "\n" << screen();
    // Nothing clears OUT between the cases, so a file left by one would fail the later ones too.
    EXPECT_TRUE(names_in(out).empty()) << c.name << " " << c.m.method;
  }
}

TEST_F(PkunzipOld, FailuresTellWhyInTheOutcome) {
  auto lzma = old_zip::packed("NIGHT.ANS", 0, "lzma bytes");
  // The bytes are merely stored and relabelled. That is enough, since the method number alone
  // decides the refusal.
  lzma.method = 14;
  auto deflate64 = old_zip::packed("D64.ANS", 0, "deflate64 bytes");
  deflate64.method = 9;
  auto locked = old_zip::packed("LOCKED.ANS", 1, "a secret");
  // Bit 0 of the flags marks a member as encrypted; the data themselves are not.
  locked.flags = 1;
  auto huge = old_zip::packed("HUGE.ANS", 1, "small really");
  // The data unpack to 12 bytes, but the header claims 67,108,865, one more than the limit. The
  // declared size is what gets it refused.
  huge.size = static_cast<std::uint32_t>(command::largest_member_size + 1);
  // An empty member is a success and still leaves a file, of no bytes.
  auto just_fits = old_zip::packed("FITS.ANS", 0, "");
  write_zip("MIX.ZIP", {lzma, deflate64, locked, huge, just_fits});
  write_file("JUNK.ZIP", "no archive");
  const struct {
    const char* zip;
    const char* member;
    UnpackFailure failure;
    const char* reason;
  } cases[] = {
      {"MIX.ZIP", "NIGHT.ANS", UnpackFailure::unsupported_method, "method LZMA not supported"},
      {"MIX.ZIP", "D64.ANS", UnpackFailure::unsupported_method, "method Deflat64 not supported"},
      {"MIX.ZIP", "LOCKED.ANS", UnpackFailure::encrypted, "encrypted"},
      {"MIX.ZIP", "HUGE.ANS", UnpackFailure::too_large, "larger than 64 MiB unpacked"},
      {"MIX.ZIP", "FISH.ANS", UnpackFailure::not_in_archive, "not in the archive"},
      {"JUNK.ZIP", "FISH.ANS", UnpackFailure::no_archive, "damaged archive or no ZIP file"},
      {"NONE.ZIP", "FISH.ANS", UnpackFailure::no_archive, "damaged archive or no ZIP file"},
      {"MIX.ZIP", "FITS.ANS", UnpackFailure::none, ""},
  };
  // The one case that succeeds stands last: its file stays in OUT, and the cases before it expect
  // an empty folder.
  for (const auto& c : cases) {
    const auto o = unpack(c.zip, c.member);
    ASSERT_TRUE(o.has_value()) << c.member;
    EXPECT_EQ(o->failure, c.failure) << c.member;
    EXPECT_EQ(command::failure_reason(*o), c.reason) << c.member;
    EXPECT_EQ(names_in(out),
              c.failure == UnpackFailure::none ? std::set<std::string>{"FITS.ANS"} : std::set<std::string>{})
        << c.member;
  }
  // A listing is no unpacking: the outcome stays as it was.
  command::forget_unpack_outcome();
  run_through_shell("Pkunzip -v MIX.ZIP > Nul");
  EXPECT_FALSE(command::last_unpack_outcome().has_value());
}

TEST_F(PkunzipOld, AZipBombIsRefusedBeforeAnythingIsWritten) {
  // 64 MiB and one byte of zeros, deflated by libzip into about 65 KB.
  const std::string zeros(command::largest_member_size + 1, '\0');
  // Both members are zeros and deflate very well, but only the first is over the limit, so it is
  // the size that decides and not the ratio.
  make_zip("BOMB.ZIP", {{"ZEROS.ANS", zeros, true}, {"OK.ANS", std::string(1000, '\0'), true}});
  command::forget_unpack_outcome();
  run_through_shell("Pkunzip -o BOMB.ZIP OUT/");
  EXPECT_NE(screen().find("ZEROS.ANS is larger than 64 MiB unpacked"), std::string::npos) << screen();
  // OK.ANS comes later and unpacks, yet the outcome still tells of the earlier failure.
  EXPECT_EQ(command::last_unpack_outcome()->failure, UnpackFailure::too_large);
  EXPECT_EQ(names_in(out), std::set<std::string>{"OK.ANS"});
}

using test_support::in_private_tmpfs;

TEST_F(PkunzipOld, AFullDiskStopsTheUnpackingAndLeavesNoFile) {
  write_zip("BIG.ZIP",
            {old_zip::packed("BIG.ANS", 1, art(3, 200000)), old_zip::packed("SMALL.ANS", 2, "tiny")});
  // Made absolute before the mount, so the path does not hang on the current directory.
  const fs::path full = fs::absolute(out);
  const int code = in_private_tmpfs(full, [&] {
    const auto o = unpack("BIG.ZIP", "BIG.ANS");
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->failure, UnpackFailure::disk_full);
    EXPECT_EQ(command::failure_reason(*o), "disk full");
    EXPECT_TRUE(names_in(full).empty());
    // That the small member fits now shows that the failed one gave its space back.
    EXPECT_EQ(unpack("BIG.ZIP", "SMALL.ANS")->failure, UnpackFailure::none);
    EXPECT_EQ(read_file(full / "SMALL.ANS"), "tiny");
  });
  // 77 says that the mount could not be had, which skips the test; any other code but 0 is a
  // failure.
  if (code == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(code, 0);
}

// Every member of the archives in $QZ_LEGACY_ZIP_DIR (real PKZIP 1 packs,
// not part of the tree) unpacks with its CRC-32 right.
TEST_F(PkunzipOld, LegacyArchivesFromOutsideUnpack) {
  const char* legacy = std::getenv("QZ_LEGACY_ZIP_DIR");
  if (!legacy || !fs::is_directory(legacy)) GTEST_SKIP() << "QZ_LEGACY_ZIP_DIR not set";
  // Read in this process, and by the helper as the viewer reads them.
  for (const archive::ZipOpener opener : {archive::open_local_zip, minimod::open_zip_in_helper}) {
    archive::set_zip_opener(opener);
    int archives = 0;
    for (const auto& e : fs::directory_iterator(legacy)) {
      std::string ext = e.path().extension().string();
      // toupper is undefined for negative values, which a plain char above 0x7F may be, hence the
      // cast.
      for (auto& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (ext != ".ZIP") continue;
      // A copy under a fixed short name keeps spaces or odd characters of the real name out of the
      // command line.
      fs::copy_file(e.path(), "L.ZIP", fs::copy_options::overwrite_existing);
      console::clear_window();
      command::forget_unpack_outcome();
      run_through_shell("Pkunzip -o L.ZIP OUT/");
      const auto o = command::last_unpack_outcome();
      ASSERT_TRUE(o.has_value());
      EXPECT_EQ(o->failure, UnpackFailure::none) << e.path() << ": " << command::failure_reason(*o) << "\n"
                                                 << screen();
      EXPECT_FALSE(names_in(out).empty()) << e.path();
      // Emptied for the next archive, whose own files the check above must find.
      for (const auto& f : fs::directory_iterator(out)) fs::remove(f.path());
      ++archives;
    }
    // A folder without any .ZIP would otherwise pass with nothing tested.
    EXPECT_GT(archives, 0);
  }
}

}  // namespace
