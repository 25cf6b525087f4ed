// File names as the command interpreter sees them: CP437 text, found
// case-blind on the host's case-sensitive file system, as DOS found them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace artview::command {

// Names compare case-blind as DOS compared them (dos_upper).
bool same_name(std::string_view a, std::string_view b);

bool has_wildcard(std::string_view name);

// The part after the last "/" or "\" of a name.
std::string_view base_name(std::string_view name);

// The host path (UTF-8) of an existing entry named by a CP437 word that may
// hold a directory part ("/" or "\" as separator). The last part is found
// exactly first, then case-blind; of several case-blind matches the one
// first in sorted order wins, so the result does not depend on the
// directory's own order.
std::optional<std::string> find_file(std::string_view name);

// The same search in one directory given as a host path: the host path of
// the entry named base (CP437, no directory part).
std::optional<std::string> find_in_directory(const std::string& host_dir, std::string_view base);

// The host path of a CP437 word as it stands, "\" read as "/".
std::string host_path(std::string_view name);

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
