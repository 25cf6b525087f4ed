// The helper's side of the socket: the module player (libxmp's mixer and
// an SDL audio device) and the renderer of a module to PCM.
#pragma once

namespace minimod {

enum class Sandbox {
  enter,      // the helper program: the filter goes on before a module is read
  leave_out,  // tests that serve on a thread of their own process
};

// Answers requests on fd until the viewer closes it (or sends what no
// viewer sends), then closes the device and returns.
void serve_player(int fd, Sandbox sandbox);

// The environment variable of the sandbox's test: once its job is under
// way the helper tries what it names, "open" (a file), "socket", "fork",
// "exec" (a program) or "limits" (raising one), and is killed for it.
inline constexpr const char* try_variable = "QZ_HELPER_TRY";

}  // namespace minimod
