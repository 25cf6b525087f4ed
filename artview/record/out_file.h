// The file a recording is written to: a temporary name beside OUT, written
// through a buffer, renamed to OUT only when all of it is written.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace artview {

class OutFile {
 public:
  // Creates the temporary file beside out (never through a link); ends the
  // program with a one-line message and exit code 1 when it cannot.
  explicit OutFile(std::string out);
  ~OutFile();  // removes the temporary file unless committed
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Appends bytes; a failed write ends the program (message, exit code 1).
  void write(const void* data, std::size_t size);
  void write(std::string_view text) { write(text.data(), text.size()); }
  // The same for callbacks of C libraries, which must not be unwound
  // through: false after a failed write, whose errno is kept for fail().
  bool append(const void* data, std::size_t size) noexcept;
  // Moves the write position (the video muxer goes back to its headers);
  // returns the new position, or -1.
  std::int64_t seek(std::int64_t offset, int whence) noexcept;
  // Ends the program for the failed write (message, exit code 1), the
  // temporary file removed.
  [[noreturn]] void fail() { fail(error_ != 0 ? error_ : EIO); }
  // Flushes, closes and renames the file to OUT.
  void commit();

  const std::string& out() const { return out_; }

 private:
  bool flush() noexcept;
  [[noreturn]] void fail(int err);

  std::string out_;
  std::string temp_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::int64_t position_ = 0;  // of buffer_'s first byte
  std::int64_t size_ = 0;      // bytes in the file, buffered ones included
  bool committed_ = false;
  int error_ = 0;  // errno of the first failed write
};

}  // namespace artview
