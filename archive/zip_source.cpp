/*
 * Presents a ZIP file on disk as a ZipSource by handing queries to zip_reader and adding two
 * destinations for decoded bytes: a file descriptor, or a vector holding a member's end. Both go
 * through decode, which opens a new reader per call, so members can be taken in any order and more
 * than once.
 */
#include "archive/zip_source.h"

#include <unistd.h>

#include <cerrno>

#include "archive/zip_reader.h"

namespace archive {

namespace {

bool write_all(int fd, const std::uint8_t* data, std::size_t n) {
  // write may take only part: of 10,000 bytes with 4,096 taken, 5,904 are tried next. A result of
  // 0 counts as failure, so the loop cannot spin.
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

class LocalZip final : public ZipSource {
 public:
  explicit LocalZip(ZipArchive a) : archive_(std::move(a)) {}

  std::uint64_t entry_count() const override { return zip_entry_count(archive_); }
  std::optional<ZipMember> member(std::uint64_t index) const override { return zip_member(archive_, index); }
  bool method_supported(std::uint16_t method) const override { return archive::method_supported(method); }

  MemberFailure check_member(const ZipMember& m) override {
    MemberFailure failure = MemberFailure::none;
    // The reader is dropped at once: this tests that the member opens, not that its data is
    // intact.
    open_member(archive_, m, failure);
    return failure;
  }

  MemberDecoding unpack_member(const ZipMember& m, int out_fd) override {
    return decode(m,
                  [out_fd](const std::uint8_t* data, std::size_t n) { return write_all(out_fd, data, n); });
  }

  MemberDecoding member_tail(const ZipMember& m, std::uint64_t largest, std::size_t tail,
                             std::vector<std::uint8_t>& last) override {
    last.clear();
    if (m.size > largest) return {MemberFailure::damaged, "larger than asked for"};
    // Kept to the last `tail` bytes, give or take one block.
    const MemberDecoding d = decode(m, [&](const std::uint8_t* data, std::size_t n) {
      last.insert(last.end(), data, data + n);
      // Waiting for twice the tail avoids moving bytes at every small block: with 100, nothing is
      // cut up to 200.
      if (last.size() > 2 * tail) last.erase(last.begin(), last.end() - static_cast<std::ptrdiff_t>(tail));
      return true;
    });
    if (last.size() > tail) last.erase(last.begin(), last.end() - static_cast<std::ptrdiff_t>(tail));
    // A failed decode hands out no partial tail.
    if (d.failure != MemberFailure::none) last.clear();
    return d;
  }

 private:
  MemberDecoding decode(const ZipMember& m, const ByteSink& sink) {
    MemberFailure failure = MemberFailure::none;
    auto reader = open_member(archive_, m, failure);
    if (!reader) return {failure, ""};
    return decode_member(*reader, sink);
  }

  ZipArchive archive_;
};

}  // namespace

std::unique_ptr<ZipSource> open_local_zip(const std::string& host_path, ZipOpenError& error) {
  auto a = open_zip(host_path, error);
  if (!a) return nullptr;
  return std::make_unique<LocalZip>(*std::move(a));
}

}  // namespace archive
