/*
 * Collects output in a 64 KiB buffer and writes it to a temporary file, which commit renames to
 * the final name. position_ is the file offset of the buffer's first byte, so append, flush and
 * seek must keep the two in step. The first write error is kept in error_ and makes later flushes
 * fail, until write, commit or the caller ends the program through fail.
 */
#include "out_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/program.h"
#include "console/safe_file.h"

namespace artview {

namespace {

constexpr std::size_t buffer_size = 64 * 1024;

// The folder part of a path with its slash ("" for a bare name).
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

[[noreturn]] void refuse(const std::string& out, const std::string& reason) {
  console::end_program(1, console::program_name() + ": cannot write " + out + ": " + reason);
}

}  // namespace

OutFile::OutFile(std::string out) : out_(std::move(out)) {
  // What stands at OUT must be a plain file or nothing: a link, a folder
  // or a device there is refused before anything is drawn.
  const console::NameCheck at_out = console::check_plain_name(out_);
  if (at_out.problem != console::FileProblem::none)
    refuse(out_, console::problem_text(at_out.problem, at_out.err));
  // In the same folder as OUT, because rename cannot move a file between file systems.
  std::string name = folder_of(out_) + ".artview-record-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) refuse(out_, std::strerror(errno));
  fd_ = fd;
  temp_ = std::move(name);
  // mkostemp makes the file 0600; the recording gets the usual rights.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  buffer_.reserve(buffer_size);
}

OutFile::~OutFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void OutFile::fail(int err) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  committed_ = true;  // nothing left to remove
  refuse(out_, std::strerror(err));
}

bool OutFile::flush() noexcept {
  // After an error nothing more is written, so the first errno is the one reported.
  if (error_ != 0 || fd_ < 0) return false;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    // pwrite may take only part of the buffer, so the loop goes on from done at an explicit
    // offset.
    const ssize_t put = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                                 static_cast<off_t>(position_ + static_cast<std::int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      error_ = put < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  position_ += static_cast<std::int64_t>(buffer_.size());
  buffer_.clear();
  return true;
}

bool OutFile::append(const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    if (buffer_.size() == buffer_size && !flush()) return false;
    const std::size_t take = std::min(size, buffer_size - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
  }
  // Rewriting earlier bytes must not shrink the size: after 1,000 bytes, a seek to 0 and 40 more,
  // it is still 1,000.
  size_ = std::max(size_, position_ + static_cast<std::int64_t>(buffer_.size()));
  return error_ == 0;
}

void OutFile::write(const void* data, std::size_t size) {
  if (!append(data, size)) fail();
}

std::int64_t OutFile::seek(std::int64_t offset, int whence) noexcept {
  // The caller's position includes the bytes still buffered.
  const std::int64_t here = position_ + static_cast<std::int64_t>(buffer_.size());
  std::int64_t to = offset;
  if (whence == SEEK_CUR) to = here + offset;
  if (whence == SEEK_END) to = size_ + offset;
  // Flushed before position_ moves, or the buffered bytes would land at the new offset.
  if (to < 0 || !flush()) return -1;
  position_ = to;
  return to;
}

// The data is synced and the file closed before the rename, so an error in either leaves whatever
// stood at OUT untouched.
void OutFile::commit() {
  if (!flush()) fail();
  // EINVAL means that the file does not support syncing, which is no reason to lose the recording.
  if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
  const int fd = fd_;
  // Cleared first, so that fail does not close the descriptor a second time.
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
  if (::rename(temp_.c_str(), out_.c_str()) != 0) fail(errno);
  committed_ = true;
}

}  // namespace artview
