#include "dos/program_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/backend.h"
#include "console/console.h"
#include "console/cp437.h"
#include "dos/command_files.h"
#include "dos/dos_names.h"

extern char** environ;

namespace artview::command {

namespace {

constexpr std::array<std::string_view, 3> program_extensions = {".COM", ".EXE", ".BAT"};

std::vector<std::string> search_directories() {
  std::vector<std::string> dirs{"."};
  const char* path = std::getenv("PATH");
  if (!path) return dirs;
  std::string_view rest = path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    dirs.emplace_back(dir.empty() ? std::string_view(".") : dir);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

std::optional<std::string> find_with_extensions(const std::string& dir, std::string_view name) {
  if (name.find('.') != std::string_view::npos) {
    return find_host_regular_file(dir, name);
  }
  for (const auto ext : program_extensions) {
    // A folder of the program's name does not hide the program.
    if (auto found = find_host_regular_file(dir, std::string(name) + std::string(ext))) return found;
  }
  return std::nullopt;
}

// While a program runs the terminal's Ctrl+C and Ctrl+\ reach it and not
// us, as Ctrl+Break in a child program belonged to the child.
struct IgnoreTerminalSignals {
  struct sigaction old_int {
  }, old_quit{};
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
  }
  ~IgnoreTerminalSignals() {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
  }
  IgnoreTerminalSignals(const IgnoreTerminalSignals&) = delete;
  IgnoreTerminalSignals& operator=(const IgnoreTerminalSignals&) = delete;
};

}  // namespace

std::optional<std::string> find_program(std::string_view word) {
  const std::string_view name = base_name(word);
  if (name.empty() || has_wildcard(name)) return std::nullopt;
  if (name.size() != word.size())
    return find_with_extensions(host_path(word.substr(0, word.size() - name.size())), name);
  for (const auto& dir : search_directories()) {
    if (auto found = find_with_extensions(dir, name)) return found;
  }
  return std::nullopt;
}

ProgramKind program_kind(const std::string& host_path) {
  FileDescriptor f(open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  std::array<char, 4> magic{};
  const ssize_t got = f.fd >= 0 ? read(f.fd, magic.data(), magic.size()) : -1;
  const bool elf = got == 4 && magic[0] == '\x7f' && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
  const bool script = got >= 2 && magic[0] == '#' && magic[1] == '!';
  if (!elf && !script) return ProgramKind::dos;
  return access(host_path.c_str(), X_OK) == 0 ? ProgramKind::native : ProgramKind::not_executable;
}

std::optional<std::string> find_host_executable(std::string_view name) {
  for (const auto& dir : search_directories()) {
    if (dir == ".") continue;  // a DOS emulator is found on PATH, never in the gallery
    std::string path = dir + "/" + std::string(name);
    if (is_executable_file(path)) return path;
  }
  return std::nullopt;
}

bool run_and_wait(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> strings{path};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The program starts with the signals as a fresh process has them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  console::console_backend().suspend();
  int rc = 0;
  {
    const IgnoreTerminalSignals ignore;
    pid_t pid = 0;
    rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    if (rc == 0) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  posix_spawnattr_destroy(&attr);
  console::console_backend().resume();
  return rc == 0;
}

void start_program_command(const std::vector<std::string>& words, const Output& out) {
  const std::string& word = words[0];
  const auto path = find_program(word);
  if (!path) {
    say_line(out, "Bad command or file name");
    pause_after_start_failure(out);
    return;
  }
  std::vector<std::string> args;
  for (std::size_t i = 1; i < words.size(); ++i) args.push_back(cp437::name_to_utf8(words[i]));
  switch (program_kind(*path)) {
    case ProgramKind::native:
      if (!run_and_wait(*path, args)) {
        say_line(out, "Bad command or file name");
        pause_after_start_failure(out);
      }
      return;
    case ProgramKind::not_executable:
      say_line(out, "Access denied");
      pause_after_start_failure(out);
      return;
    case ProgramKind::dos: {
      const auto dosbox = find_host_executable("dosbox");
      if (!dosbox) {
        say(out, "Cannot run ");
        say(out, word);
        say_line(out, ": it is a DOS program and no DOS emulator (dosbox) is on the PATH");
        pause_after_start_failure(out);
        return;
      }
      // DOSBox mounts the program's folder as C:, runs it and quits after it.
      char* absolute = realpath(path->c_str(), nullptr);
      const std::string program = absolute ? absolute : *path;
      std::free(absolute);
      run_and_wait(*dosbox, {program, "-exit"});
      return;
    }
  }
}

}  // namespace artview::command
