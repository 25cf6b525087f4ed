// artview-helper: the viewer's helper process, started with exec for each
// job with its socket on descriptor 3 and /dev/null on 0, 1 and 2 (and a
// ZIP job's archive on 4, its output on 5). It
// serves the one job the viewer asks for and ends when the socket closes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include "music/player_protocol.h"
#include "music/player_serve.h"

#if defined(__SANITIZE_ADDRESS__)
#define QZ_SANITIZED_HELPER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_SANITIZED_HELPER 1
#endif
#endif
#ifdef QZ_SANITIZED_HELPER
// The leak check at exit stops the world with ptrace from a new process,
// which the sandbox does not allow; the tests' own binaries check leaks.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

namespace {

constexpr int socket_fd = 3;

}  // namespace

int main() {
  // Started by hand, or by something else than the viewer: no socket, no job.
  struct stat st {};
  if (fstat(socket_fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return 2;
  fcntl(socket_fd, F_SETFD, FD_CLOEXEC);
  // Whatever the exec left open past the socket and a ZIP job's archive
  // and output.
  close_range(minimod::zip_output_fd + 1, ~0u, 0);
  std::set_terminate([] { _exit(70); });
  minimod::serve_player(socket_fd, minimod::Sandbox::enter);
  return 0;
}
