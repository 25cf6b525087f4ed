// What the commands ask of a host path once its name is found
// (dos/dos_names.h finds it): its kind, and a descriptor that is closed
// however the command ends.
#pragma once

#include <string>

namespace artview::command {

// These follow links (stat); where a link must not be followed the path is
// opened with console::open_plain_file.
bool is_directory(const std::string& host);
bool is_regular_file(const std::string& host);
bool is_executable_file(const std::string& host);

// An open file descriptor, closed when it goes out of scope (a console write
// may end the program by unwinding through any of the commands).
struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int f) : fd(f) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int release();
};

}  // namespace artview::command
