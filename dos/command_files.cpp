/*
 * Small POSIX helpers: an owner that closes its descriptor on destruction, and path tests that
 * follow symbolic links and answer false when stat fails.
 */
#include "dos/command_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace artview::command {

FileDescriptor::~FileDescriptor() {
  if (fd >= 0) close(fd);
}

// The caller must now close it; -1 keeps the destructor away.
int FileDescriptor::release() {
  const int f = fd;
  fd = -1;
  return f;
}

bool is_directory(const std::string& host) {
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& host) {
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable_file(const std::string& host) {
  return is_regular_file(host) && access(host.c_str(), X_OK) == 0;
}

}  // namespace artview::command
