// The ZIP reader on its own, below PKUNZIP: every method it reads gives
// back the bytes that were packed, and each way a member can be wrong is
// told apart (damaged data, a wrong CRC-32, a method nobody here reads, a
// sink that refuses), with no byte past the member's size reaching the sink.
#include "archive/zip_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/old_zip_encoders.h"
#include "support/scratch_dir.h"

namespace {

std::string written_archive(const std::vector<old_zip::RawMember>& members) {
  std::ofstream("T.ZIP", std::ios::binary | std::ios::trunc) << old_zip::zip_archive(members);
  return "T.ZIP";
}

struct Unpacked {
  archive::MemberFailure failure = archive::MemberFailure::none;
  std::string detail;
  std::string data;
};

// The first member of the archive, opened and decoded into a string.
Unpacked first_member(const std::string& path, std::size_t sink_room = std::string::npos) {
  archive::ZipOpenError error = archive::ZipOpenError::none;
  const auto zip = archive::open_zip(path, error);
  EXPECT_TRUE(zip.has_value());
  if (!zip) return {archive::MemberFailure::damaged, "no archive", {}};
  const auto member = archive::zip_member(*zip, 0);
  EXPECT_TRUE(member.has_value());
  if (!member) return {archive::MemberFailure::damaged, "no member", {}};
  Unpacked u;
  auto reader = archive::open_member(*zip, *member, u.failure);
  if (!reader) return u;
  const auto decoded =
      archive::decode_member(*reader, [&u, sink_room](const std::uint8_t* data, std::size_t n) {
        if (u.data.size() + n > sink_room) return false;
        u.data.append(reinterpret_cast<const char*>(data), n);
        return true;
      });
  u.failure = decoded.failure;
  u.detail = decoded.detail;
  return u;
}

std::string ansi_like_text() {
  std::string text;
  for (int row = 0; row < 200; ++row) {
    text += "\x1b[1;3" + std::to_string(row % 8) + "m" +
            std::string(static_cast<std::size_t>(row % 70), '\xDB') + "\xB0\xB1\xB2 row " +
            std::to_string(row) + "\r\n";
  }
  return text;
}

struct MethodCase {
  std::uint16_t method;
  std::uint16_t flags;
  const char* name;
};

TEST(ZipReader, EveryMethodGivesBackWhatWasPacked) {
  test_support::ScratchDir dir;
  const std::string text = ansi_like_text();
  const MethodCase cases[] = {{0, 0, "Stored"},   {1, 0, "Shrunk"},   {2, 0, "Reduced1"}, {3, 0, "Reduced2"},
                              {4, 0, "Reduced3"}, {5, 0, "Reduced4"}, {6, 0, "Imploded"}, {6, 2, "Imploded"},
                              {6, 4, "Imploded"}, {6, 6, "Imploded"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    const auto path = written_archive({old_zip::packed("PIECE.ANS", c.method, text, c.flags)});
    archive::ZipOpenError error = archive::ZipOpenError::none;
    const auto zip = archive::open_zip(path, error);
    ASSERT_TRUE(zip.has_value());
    ASSERT_EQ(archive::zip_entry_count(*zip), 1u);
    const auto member = archive::zip_member(*zip, 0);
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(member->raw_name, "PIECE.ANS");
    EXPECT_EQ(member->method, c.method);
    EXPECT_EQ(member->size, text.size());
    EXPECT_TRUE(member->sizes_known);
    EXPECT_FALSE(member->encrypted);
    EXPECT_TRUE(archive::method_supported(c.method));
    EXPECT_EQ(archive::method_name(c.method), c.name);
    const Unpacked u = first_member(path);
    EXPECT_EQ(u.failure, archive::MemberFailure::none) << u.detail;
    EXPECT_EQ(u.data, text);
  }
}

TEST(ZipReader, WrongMembersAreToldApart) {
  test_support::ScratchDir dir;
  const std::string text = ansi_like_text();

  auto wrong_crc = old_zip::packed("A.ANS", 1, text);
  wrong_crc.crc ^= 1;
  Unpacked u = first_member(written_archive({wrong_crc}));
  EXPECT_EQ(u.failure, archive::MemberFailure::damaged);
  EXPECT_EQ(u.detail, "CRC-32 wrong");

  // Declared shorter than its data: the sink never gets more than the size.
  auto too_long = old_zip::packed("A.ANS", 6, text, 6);
  too_long.size = 100;
  u = first_member(written_archive({too_long}));
  EXPECT_EQ(u.failure, archive::MemberFailure::damaged);
  EXPECT_LE(u.data.size(), 100u);

  auto cut_short = old_zip::packed("A.ANS", 2, text);
  cut_short.compressed.resize(cut_short.compressed.size() / 2);
  u = first_member(written_archive({cut_short}));
  EXPECT_EQ(u.failure, archive::MemberFailure::damaged);
  EXPECT_LT(u.data.size(), text.size());

  auto lzma = old_zip::packed("A.ANS", 0, text);
  lzma.method = 14;
  EXPECT_FALSE(archive::method_supported(14));
  EXPECT_EQ(archive::method_name(14), "LZMA");
  EXPECT_EQ(archive::method_name(77), "Unk:077");
  u = first_member(written_archive({lzma}));
  EXPECT_EQ(u.failure, archive::MemberFailure::unsupported_method);
  EXPECT_TRUE(u.data.empty());

  // A sink that refuses (a full disk) stops the decoding, whatever the method.
  constexpr std::uint16_t methods[] = {0, 1, 5, 6};
  for (const std::uint16_t method : methods) {
    SCOPED_TRACE(method);
    u = first_member(written_archive({old_zip::packed("A.ANS", method, text)}), 1000);
    EXPECT_EQ(u.failure, archive::MemberFailure::sink_failed);
    EXPECT_LE(u.data.size(), 1000u);
  }
}

TEST(ZipReader, NoArchiveIsSaidSo) {
  test_support::ScratchDir dir;
  std::ofstream("NOT.ZIP", std::ios::binary) << "PK\x03\x04 but nothing after it";
  archive::ZipOpenError error = archive::ZipOpenError::none;
  EXPECT_FALSE(archive::open_zip("NOT.ZIP", error).has_value());
  EXPECT_EQ(error, archive::ZipOpenError::not_a_zip);
}

// The reader works from the one descriptor it was given: the imploded
// members' flags too, read again from the archive, come from it and not
// from whatever the name holds by then; and it closes the descriptor
// whether or not it could read an archive there.
TEST(ZipReader, ReadsFromTheDescriptorItWasGiven) {
  test_support::ScratchDir dir;
  const std::string text = ansi_like_text();
  const MethodCase cases[] = {{0, 0, "Stored"}, {1, 0, "Shrunk"}, {6, 0, "Imploded"}, {6, 6, "Imploded"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    const auto path = written_archive({old_zip::packed("PIECE.ANS", c.method, text, c.flags)});
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    archive::ZipOpenError error = archive::ZipOpenError::none;
    const auto zip = archive::open_zip_fd(fd, error);
    ASSERT_TRUE(zip.has_value());
    // The name now holds another archive, with the member's flags wrong.
    ASSERT_EQ(unlink(path.c_str()), 0);
    written_archive({old_zip::packed("PIECE.ANS", c.method, "other", c.flags ^ 6)});
    const auto member = archive::zip_member(*zip, 0);
    ASSERT_TRUE(member.has_value());
    archive::MemberFailure failure = archive::MemberFailure::none;
    auto reader = archive::open_member(*zip, *member, failure);
    ASSERT_TRUE(reader.has_value());
    std::string data;
    const auto decoded = archive::decode_member(*reader, [&data](const std::uint8_t* d, std::size_t n) {
      data.append(reinterpret_cast<const char*>(d), n);
      return true;
    });
    EXPECT_EQ(decoded.failure, archive::MemberFailure::none) << decoded.detail;
    EXPECT_EQ(data, text);
  }

  std::ofstream("NOT.ZIP", std::ios::binary) << "PK\x03\x04 but nothing after it";
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  close(pipe_fds[1]);
  const struct {
    const char* what;
    int fd;
    archive::ZipOpenError error;
  } refused[] = {
      {"no archive", open("NOT.ZIP", O_RDONLY | O_CLOEXEC), archive::ZipOpenError::not_a_zip},
      {"a pipe", pipe_fds[0], archive::ZipOpenError::cannot_read},
      {"a folder", open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), archive::ZipOpenError::cannot_read},
  };
  for (const auto& c : refused) {
    ASSERT_GE(c.fd, 0) << c.what;
    archive::ZipOpenError error = archive::ZipOpenError::none;
    EXPECT_FALSE(archive::open_zip_fd(c.fd, error).has_value()) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(fcntl(c.fd, F_GETFD), -1) << c.what << ": left open";
  }
}

}  // namespace
