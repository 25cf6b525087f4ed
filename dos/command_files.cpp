#include "dos/command_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "console/cp437.h"
#include "dos/dir_search.h"

namespace artview::command {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd >= 0) close(fd);
}

int FileDescriptor::release() {
  const int f = fd;
  fd = -1;
  return f;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (dos_upper(a[i]) != dos_upper(b[i])) return false;
  }
  return true;
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string_view base_name(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (is_separator(name[i - 1])) return name.substr(i);
  }
  return name;
}

std::string host_path(std::string_view name) {
  std::string path = cp437::name_to_utf8(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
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

std::optional<std::string> find_in_directory(const std::string& host_dir, std::string_view base) {
  if (base.empty()) return std::nullopt;
  const std::string prefix = host_dir.empty() || host_dir.back() == '/' ? host_dir : host_dir + "/";
  const std::string exact = prefix + host_path(base);
  struct stat st {};
  if (lstat(exact.c_str(), &st) == 0) return exact;

  std::unique_ptr<DIR, DirCloser> d(opendir(host_dir.empty() ? "." : host_dir.c_str()));
  if (!d) return std::nullopt;
  std::optional<std::string> best;  // CP437 name of the best match so far
  while (const dirent* e = readdir(d.get())) {
    const std::string_view entry = e->d_name;
    if (entry.size() < base.size()) continue;  // UTF-8 is never shorter than CP437
    auto as_cp437 = cp437::from_utf8(entry);
    if (!as_cp437 || !same_name(*as_cp437, base)) continue;
    if (!best || dos_name_less(*as_cp437, *best)) best = std::move(as_cp437);
  }
  if (!best) return find_by_dos_name(host_dir, base);  // a long name's alias
  return prefix + cp437::name_to_utf8(*best);
}

std::optional<std::string> find_file(std::string_view name) {
  const std::string_view base = base_name(name);
  const std::string_view dir_part = name.substr(0, name.size() - base.size());
  return find_in_directory(host_path(dir_part), base);
}

}  // namespace artview::command
