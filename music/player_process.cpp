// The viewer's side of the helper process: starting it (fork, then exec
// of the helper program), talking to it and ending it.
#include "music/player_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "music/minimod.h"

namespace minimod {

namespace {

// How long a player that was asked to end may take before it is killed.
constexpr auto end_grace = std::chrono::milliseconds(300);

int ms_left(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

// Waits until fd is ready for `events`; false at the deadline or when the
// other end is gone.
bool wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    const int n = ::poll(&pfd, 1, ms_left(deadline));
    if (n < 0 && errno == EINTR) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      continue;
    }
    if (n <= 0) return false;
    if ((pfd.revents & events) != 0) return true;
    return false;  // POLLERR, POLLHUP, POLLNVAL alone
  }
}

bool send_bytes(int fd, const std::uint8_t* at, std::size_t n, Deadline deadline) {
  while (n > 0) {
    if (!wait_ready(fd, POLLOUT, deadline)) return false;
    const ssize_t put = ::send(fd, at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (put <= 0) return false;
    at += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// What the helper may allocate: plenty for an 8 MB module, its mix and a
// sound library, and a bound for a module that makes libxmp ask for more.
// The sanitizers' own mappings count too, so their builds go without.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QZ_SANITIZED 1
#endif
#endif
#ifdef QZ_SANITIZED
constexpr rlim_t helper_data_limit = RLIM_INFINITY;
#else
constexpr rlim_t helper_data_limit = rlim_t{512} << 20;
#endif

// The descriptor the helper finds its socket on.
constexpr int helper_socket_fd = 3;

std::string& helper_override() {
  static std::string path;
  return path;
}

bool is_program(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// The folder of the running program.
std::string own_folder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

// In the child, between fork and exec: async-signal-safe calls only. The
// helper keeps nothing of the viewer's but the socket (on descriptor 3)
// and /dev/null on 0, 1 and 2.
[[noreturn]] void become_helper(int sock, std::span<const int> fds, pid_t viewer, const char* program) {
  // Killed when the viewer ends, whichever way it ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != viewer) _exit(0);
  // Out of the terminal's process group: Ctrl+C, Ctrl+\ and Ctrl+Z are the
  // viewer's, which stops the helper itself when the job stops.
  setpgid(0, 0);
  for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) signal(sig, SIG_IGN);
  for (const int sig : {SIGTERM, SIGWINCH, SIGCHLD}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A crash leaves no core file in the gallery.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (helper_data_limit != RLIM_INFINITY) {
    const rlimit data{helper_data_limit, helper_data_limit};
    setrlimit(RLIMIT_DATA, &data);
  }
  // The socket and the job's descriptors out of the way of their places
  // first, so that none overwrites another on its way.
  constexpr int out_of_the_way = 64;
  int moved[8];
  const std::size_t count = std::min<std::size_t>(fds.size(), std::size(moved));
  const int sock_moved = fcntl(sock, F_DUPFD_CLOEXEC, out_of_the_way);
  if (sock_moved < 0) _exit(127);
  for (std::size_t i = 0; i < count; ++i) {
    moved[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, out_of_the_way);
    if (moved[i] < 0) _exit(127);
  }
  if (dup2(sock_moved, helper_socket_fd) < 0) _exit(127);
  for (std::size_t i = 0; i < count; ++i) {
    if (dup2(moved[i], helper_socket_fd + 1 + static_cast<int>(i)) < 0) _exit(127);
  }
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
    if (null_fd >= 0)
      dup2(null_fd, fd);
    else
      close(fd);
  }
  close_range(helper_socket_fd + 1 + static_cast<unsigned>(count), ~0u, 0);
  char* const argv[] = {const_cast<char*>("artview-helper"), nullptr};
  execv(program, argv);
  _exit(127);
}

}  // namespace

void set_helper_program(std::string path) { helper_override() = std::move(path); }

std::string helper_program() {
  if (!helper_override().empty()) return helper_override();
  const std::string folder = own_folder();
  if (!folder.empty()) {
    for (const std::string& candidate :
         {folder + "/" + helper_program_name, folder + "/../libexec/quorvane/" + helper_program_name}) {
      if (is_program(candidate)) return candidate;
    }
  }
  const std::string installed = std::string(QZ_LIBEXEC_DIR) + "/quorvane/" + helper_program_name;
  return is_program(installed) ? installed : std::string{};
}

std::optional<PlayerProcess> start_player_process(std::span<const int> fds) {
  const std::string program = helper_program();
  if (program.empty()) return std::nullopt;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::nullopt;
  const pid_t viewer = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(sv[0]);
    close(sv[1]);
    return std::nullopt;
  }
  if (pid == 0) become_helper(sv[1], fds, viewer, program.c_str());
  close(sv[1]);
  return PlayerProcess{pid, sv[0]};
}

void end_player_process(PlayerProcess& p) {
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
  if (p.pid <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + end_grace;
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(p.pid, &status, WNOHANG);
    if (got == p.pid || (got < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(p.pid, SIGKILL);
      while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  p.pid = -1;
}

bool player_gone(PlayerProcess& p) {
  if (p.pid <= 0) return true;
  int status = 0;
  const pid_t got = waitpid(p.pid, &status, WNOHANG);
  if (got == 0) return false;
  p.pid = -1;  // reaped (or not ours to reap any more)
  return true;
}

bool send_request(const PlayerProcess& p, const PlayerRequest& r, std::span<const std::uint8_t> payload,
                  Deadline deadline) {
  if (p.fd < 0) return false;
  const RequestBytes b = encode_request(r);
  return send_bytes(p.fd, b.data(), b.size(), deadline) &&
         send_bytes(p.fd, payload.data(), payload.size(), deadline);
}

std::optional<PlayerReport> read_report(const PlayerProcess& p, Deadline deadline) {
  if (p.fd < 0) return std::nullopt;
  ReportBytes b{};
  if (!receive_bytes(p.fd, b.data(), b.size(), deadline)) return std::nullopt;
  return decode_report(b);
}

bool receive_bytes(int fd, std::uint8_t* at, std::size_t n, Deadline deadline) {
  while (n > 0) {
    if (!wait_ready(fd, POLLIN, deadline)) return false;
    const ssize_t got = ::recv(fd, at, n, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace minimod
