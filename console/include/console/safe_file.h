// Opening the files a program creates or replaces without following a
// link and without blocking: whatever stands at the name must be a plain
// file of the folder, or the open fails with a reason of its own.
//
// A symbolic link at the name is never followed (its target stays as it
// is), a FIFO or device is never opened for writing (no hang, no device
// touched), a directory is refused, and so is a file with other hard links
// when it would be written (it may be someone's file elsewhere, which the
// write would change). Every program file that is
// written goes through open_plain_file.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace console {

// What stood in the way of an open.
enum class FileProblem {
  none,
  system,     // the system's own error (errno in err)
  link,       // a symbolic link stands at the name
  directory,  // a directory stands at the name
  special,    // a FIFO, socket or device stands at the name
  hard_link,  // the file has other names (a link count above 1)
};

struct PlainFile {
  int fd = -1;  // the open file, or -1
  FileProblem problem = FileProblem::none;
  int err = 0;  // errno of a system failure; set for the other problems too
  bool ok() const { return fd >= 0; }
};

// Opens path with the given flags (O_RDONLY, O_WRONLY or O_RDWR with any of
// O_CREAT, O_EXCL, O_TRUNC, O_APPEND) and mode for a new file, adding
// O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC; the file is checked to be a regular
// file before anything is truncated, and O_NONBLOCK is cleared again. The
// caller closes the descriptor.
PlainFile open_plain_file(const std::string& path, int flags, mode_t mode = 0666);

// What stands at a name now, without following a link: nothing (missing),
// a regular file with its permission bits, or a problem as above.
struct NameCheck {
  bool exists = false;
  mode_t permissions = 0;  // of an existing regular file (07777 bits)
  FileProblem problem = FileProblem::none;
  int err = 0;
};
NameCheck check_plain_name(const std::string& path);

// The reason as one short English phrase ("it is a symbolic link", or the
// system's text for a system failure); short enough for joinform's saving
// line.
std::string problem_text(FileProblem problem, int err);
// The run-time error number: 5 (access denied) for a link, directory or
// special file; the errno rule for the system's own failures.
int problem_error_number(FileProblem problem, int err, bool writing);

// Ends the run for a failed open: "PROGRAM: cannot ACTION FILE: REASON
// (run-time error N)" with N as the exit code.
[[noreturn]] void fail_plain_file(std::string_view action, std::string_view file, const PlainFile& f,
                                  bool writing);

// Creates (or empties) path by the plain-file rules for writing, as a
// stdio stream; ends the run through fail_plain_file or fail_io when it
// cannot.
std::FILE* create_plain_stream(const std::string& path);

}  // namespace console
