// The interpreter's PKUNZIP through a replaced archive reader: each way a
// reader can fail (a member that does not open, data that does not decode,
// a reader that goes away half-way) comes out as the message and outcome
// the real archives give, and leaves no file behind. And the reader of
// this process keeps the tail of a member that the listing reads SAUCE
// from.
#include "archive/zip_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_fixture.h"
#include "dos/command_line.h"
#include "dos/pkunzip_zip.h"

using namespace archive_test;
using artview::run_through_shell;
using artview::command::UnpackFailure;

namespace {

// What the double answers instead of the archive, call by call.
struct Faults {
  // The none that each fault field starts with lets the call through to the real archive. A test
  // sets just the stage it wants to break, and the stages before it still run for real.
  archive::ZipOpenError open = archive::ZipOpenError::none;
  archive::MemberFailure check = archive::MemberFailure::none;
  archive::MemberDecoding unpack{};
  bool write_some_first = false;  // the reader wrote part of the member before it failed
};
// Held at file level because open_faulty is a plain function that carries no state of its own.
// FaultyZip reads it at each call, so it must be set before the command runs and reset between
// cases.
Faults faults;
int unpacks = 0;

// The real archive, read in this process, with the faults put in.
class FaultyZip final : public archive::ZipSource {
 public:
  // Takes over the real reader, which lives as long as this wrapper and answers whatever no fault
  // replaces.
  explicit FaultyZip(std::unique_ptr<archive::ZipSource> real) : real_(std::move(real)) {}
  std::uint64_t entry_count() const override { return real_->entry_count(); }
  std::optional<archive::ZipMember> member(std::uint64_t i) const override { return real_->member(i); }
  bool method_supported(std::uint16_t method) const override { return real_->method_supported(method); }
  archive::MemberFailure check_member(const archive::ZipMember& m) override {
    return faults.check != archive::MemberFailure::none ? faults.check : real_->check_member(m);
  }
  archive::MemberDecoding unpack_member(const archive::ZipMember& m, int out_fd) override {
    // Counted before the fault is looked at, so an attempt that is made to fail counts as well as
    // one that succeeds.
    ++unpacks;
    if (faults.unpack.failure == archive::MemberFailure::none) return real_->unpack_member(m, out_fd);
    if (faults.write_some_first) {
      const char part[] = "half a member";
      // The size less one leaves out the closing NUL, so 13 bytes go to the output before the
      // failure is reported. A file has then really been begun, and the empty-folder check has
      // something to catch.
      EXPECT_EQ(write(out_fd, part, sizeof part - 1), static_cast<ssize_t>(sizeof part - 1));
    }
    return faults.unpack;
  }
  archive::MemberDecoding member_tail(const archive::ZipMember& m, std::uint64_t largest, std::size_t tail,
                                      std::vector<std::uint8_t>& last) override {
    return real_->member_tail(m, largest, tail, last);
  }

 private:
  std::unique_ptr<archive::ZipSource> real_;
};

// An open fault sets the error and gives no reader, without touching the file. When the real open
// fails, its own error stays in place and the null is passed on unwrapped.
std::unique_ptr<archive::ZipSource> open_faulty(const std::string& path, archive::ZipOpenError& error) {
  if (faults.open != archive::ZipOpenError::none) {
    error = faults.open;
    return nullptr;
  }
  auto real = archive::open_local_zip(path, error);
  return real ? std::make_unique<FaultyZip>(std::move(real)) : nullptr;
}

class PkunzipReader : public InScratchDir {
 protected:
  // The base set-up comes first, since the archive and the output folder are made under relative
  // names. CAT.ANS is stored and DOG.ANS deflated. The faults and the counter outlive a single
  // test, so both are cleared here.
  void SetUp() override {
    InScratchDir::SetUp();
    make_zip("TEST.ZIP",
             {{"CAT.ANS", std::string(5000, 'c'), false}, {"DOG.ANS", std::string(9000, 'd'), true}});
    fs::create_directory(out);
    faults = {};
    unpacks = 0;
    archive::set_zip_opener(open_faulty);
  }
  void TearDown() override {
    // The opener is set for the whole process. Left in place, it would also serve later tests that
    // never asked for faults.
    archive::set_zip_opener(nullptr);
    InScratchDir::TearDown();
  }
  const fs::path out = "OUT";
};

TEST_F(PkunzipReader, EachFailureOfTheReaderHasTheMessageOfADamagedArchive) {
  using archive::MemberFailure;
  const struct {
    const char* what;
    // Empty braces give an enum its zero value, which these rows rely on being none. Each row
    // therefore breaks exactly one stage: the open, the check or the unpacking.
    Faults faults;
    const char* message;
    UnpackFailure failure;
    bool unpacked;  // the reader was asked for the data
  } cases[] = {
      {"archive unreadable",
       {archive::ZipOpenError::cannot_read, {}, {}, false},
       "(E) test.zip: can't read the file",
       UnpackFailure::no_archive,
       false},
      {"not an archive",
       {archive::ZipOpenError::not_a_zip, {}, {}, false},
       "(E) test.zip is damaged or not a ZIP file",
       UnpackFailure::no_archive,
       false},
      {"member does not open",
       {{}, MemberFailure::damaged, {}, false},
       "(W) CAT.ANS is damaged",
       UnpackFailure::damaged_member,
       false},
      {"method turned down",
       {{}, MemberFailure::unsupported_method, {}, false},
       "(W) Can't unpack CAT.ANS (method Stored not supported)",
       UnpackFailure::unsupported_method,
       false},
      {"reader gone half-way",
       {{}, {}, {MemberFailure::damaged, ""}, true},
       "(W) Warning! file CAT.ANS is damaged",
       UnpackFailure::damaged_member,
       true},
      {"reader gone at once",
       {{}, {}, {MemberFailure::damaged, ""}, false},
       "(W) Warning! file CAT.ANS is damaged",
       UnpackFailure::damaged_member,
       true},
      {"wrong CRC-32",
       {{}, {}, {MemberFailure::damaged, "CRC-32 wrong"}, true},
       "(W) Warning! file CAT.ANS fails CRC check",
       UnpackFailure::damaged_member,
       true},
      {"write refused",
       {{}, {}, {MemberFailure::sink_failed, ""}, true},
       "(W) Warning! file CAT.ANS: disk full or write error",
       UnpackFailure::disk_full,
       true},
  };
  for (const auto& c : cases) {
    // The whole struct is replaced, so no fault carries over from the row before. The window and
    // the outcome are cleared for the same reason: the two "reader gone" rows expect the same
    // message, and a leftover one would let the second pass without printing anything.
    faults = c.faults;
    unpacks = 0;
    console::clear_window();
    artview::command::forget_unpack_outcome();
    // The archive is typed in small letters though the file is TEST.ZIP, and the expected messages
    // show the name as typed. Naming CAT.ANS alone keeps DOG.ANS out of the count.
    run_through_shell("Pkunzip -o test.zip CAT.ANS OUT/");
    EXPECT_NE(screen().find(c.message), std::string::npos) << c.what << "\n" << screen();
    const auto outcome = artview::command::last_unpack_outcome();
    ASSERT_TRUE(outcome.has_value()) << c.what;
    EXPECT_EQ(outcome->failure, c.failure) << c.what;
    // An open or check fault must end the command before any data is asked for, hence 0. An unpack
    // fault must be met once and not tried again.
    EXPECT_EQ(unpacks, c.unpacked ? 1 : 0) << c.what;
    // Nothing that could pass for the member is left.
    EXPECT_TRUE(names_in(out).empty()) << c.what;
  }
}

TEST_F(PkunzipReader, AHealthyReaderUnpacksThroughTheReplacedOpener) {
  // The pattern takes in both members, one stored and one deflated, so the count of 2 also proves
  // that the wrapper was used and not bypassed.
  run_through_shell("Pkunzip -o test.zip *.ANS OUT/ > Nul");
  EXPECT_EQ(unpacks, 2);
  EXPECT_EQ(read_file(out / "CAT.ANS"), std::string(5000, 'c'));
  EXPECT_EQ(read_file(out / "DOG.ANS"), std::string(9000, 'd'));
  ASSERT_TRUE(artview::command::last_unpack_outcome().has_value());
  EXPECT_EQ(artview::command::last_unpack_outcome()->failure, UnpackFailure::none);
}

// No opener is replaced here: the test calls open_local_zip directly and sees the reader without
// PKUNZIP above it.
class LocalTail : public InScratchDir {};

TEST_F(LocalTail, KeepsTheLastBytesOfTheDecodedMember) {
  std::string data;
  // Without i / 300 the letters would repeat every 26 bytes, and a tail taken 26 bytes off could
  // look right. The extra term moves the cycle on by one letter every 300 bytes: byte 300 is V
  // where it would have been U.
  for (int i = 0; i < 70000; ++i) data += static_cast<char>('A' + (i * 7 + i / 300) % 26);
  make_zip("T.ZIP", {{"STORED.ANS", data, false}, {"DEFLATED.ANS", data, true}});
  archive::ZipOpenError error{};
  const auto zip = archive::open_local_zip("T.ZIP", error);
  ASSERT_NE(zip, nullptr);
  // The data is 70000 bytes long. A largest of 69999 is refused and 70000 accepted, so the limit
  // includes its own value. A tail of 100000 asks for more than there is and gets the whole
  // member.
  const struct {
    std::size_t tail;
    std::uint64_t largest;
    bool decoded;
  } cases[] = {{128, 1u << 20, true},    {4096, 1u << 20, true}, {16385, 1u << 20, true},
               {100000, 1u << 20, true}, {128, 69999, false},    {128, 70000, true}};
  for (std::uint64_t i = 0; i < zip->entry_count(); ++i) {
    const auto m = zip->member(i);
    ASSERT_TRUE(m.has_value());
    for (const auto& c : cases) {
      // Filled beforehand so that old contents would show: a success must replace these three
      // bytes, not add to them, and a refusal must leave the vector empty.
      std::vector<std::uint8_t> last{1, 2, 3};
      const auto d = zip->member_tail(*m, c.largest, c.tail, last);
      const std::string what =
          m->raw_name + " tail " + std::to_string(c.tail) + " largest " + std::to_string(c.largest);
      if (!c.decoded) {
        EXPECT_EQ(d.failure, archive::MemberFailure::damaged) << what;
        EXPECT_TRUE(last.empty()) << what;
        continue;
      }
      EXPECT_EQ(d.failure, archive::MemberFailure::none) << what;
      // For a tail of 128 the expected text starts at 69872. For 100000 the minimum is 70000 and
      // it starts at 0, where a plain subtraction would wrap round.
      const std::size_t want = std::min(c.tail, data.size());
      EXPECT_EQ(std::string(last.begin(), last.end()), data.substr(data.size() - want)) << what;
    }
  }
}

}  // namespace
