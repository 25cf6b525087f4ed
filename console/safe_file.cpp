#include "console/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/program.h"

namespace console {

namespace {

// The problem a file type gives, none for a regular file.
FileProblem type_problem(mode_t st_mode) {
  if (S_ISREG(st_mode)) return FileProblem::none;
  if (S_ISLNK(st_mode)) return FileProblem::link;
  if (S_ISDIR(st_mode)) return FileProblem::directory;
  return FileProblem::special;
}

// errno that goes with each problem, for callers that only pass errno on.
int problem_errno(FileProblem p) {
  switch (p) {
    case FileProblem::link: return ELOOP;
    case FileProblem::directory: return EISDIR;
    case FileProblem::special: return EACCES;
    case FileProblem::hard_link: return EMLINK;
    default: return 0;
  }
}

PlainFile refused(FileProblem p) { return PlainFile{-1, p, problem_errno(p)}; }

PlainFile failed(int err) { return PlainFile{-1, FileProblem::system, err}; }

}  // namespace

PlainFile open_plain_file(const std::string& path, int flags, mode_t mode) {
  // A name that already holds something else is refused before it is
  // opened, so no device sees an open at all; the check on the descriptor
  // below closes the gap to the open itself.
  // A file that is written (opened for writing, truncated) must be this
  // name's alone.
  const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0;
  struct stat before {};
  if (::lstat(path.c_str(), &before) == 0) {
    const FileProblem p = type_problem(before.st_mode);
    if (p != FileProblem::none) return refused(p);
    if (writes && before.st_nlink > 1) return refused(FileProblem::hard_link);
  } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
    return failed(errno);
  }

  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    const int err = errno;
    // O_NOFOLLOW reports a link that appeared meanwhile as ELOOP.
    if (err == ELOOP) return refused(FileProblem::link);
    if (err == ENXIO) return refused(FileProblem::special);  // a FIFO without a reader
    if (err == EISDIR) return refused(FileProblem::directory);
    return failed(err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return failed(err);
  }
  if (const FileProblem p = type_problem(st.st_mode); p != FileProblem::none) {
    ::close(fd);
    return refused(p);
  }
  if (writes && st.st_nlink > 1) {
    ::close(fd);
    return refused(FileProblem::hard_link);
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
      (truncate && ::ftruncate(fd, 0) != 0)) {
    const int err = errno;
    ::close(fd);
    return failed(err);
  }
  return PlainFile{fd, FileProblem::none, 0};
}

NameCheck check_plain_name(const std::string& path) {
  NameCheck c;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      c.problem = FileProblem::system;
      c.err = errno;
    }
    return c;
  }
  c.exists = true;
  c.problem = type_problem(st.st_mode);
  if (c.problem == FileProblem::none && st.st_nlink > 1) c.problem = FileProblem::hard_link;
  c.err = problem_errno(c.problem);
  if (c.problem == FileProblem::none || c.problem == FileProblem::hard_link)
    c.permissions = st.st_mode & 07777;
  return c;
}

std::string problem_text(FileProblem problem, int err) {
  switch (problem) {
    case FileProblem::none: return "no problem";
    case FileProblem::link: return "it is a symbolic link";
    case FileProblem::directory: return "it is a folder";
    case FileProblem::special: return "it is a FIFO or device";
    case FileProblem::hard_link: return "it has other hard links";
    case FileProblem::system: break;
  }
  return std::strerror(err);
}

int problem_error_number(FileProblem problem, int err, bool writing) {
  if (problem == FileProblem::system) return runtime_error_number(err, writing);
  return rte::access_denied;
}

void fail_plain_file(std::string_view action, std::string_view file, const PlainFile& f, bool writing) {
  const int code = problem_error_number(f.problem, f.err, writing);
  end_program(code, program_name() + ": cannot " + std::string(action) + " " + std::string(file) + ": " +
                        problem_text(f.problem, f.err) + " (run-time error " + std::to_string(code) + ")");
}

std::FILE* create_plain_stream(const std::string& path) {
  const PlainFile out = open_plain_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!out.ok()) fail_plain_file("create", path, out, true);
  std::FILE* f = ::fdopen(out.fd, "wb");
  if (f == nullptr) {
    const int err = errno;
    ::close(out.fd);
    fail_io("create", path, err, true);
  }
  return f;
}

}  // namespace console
