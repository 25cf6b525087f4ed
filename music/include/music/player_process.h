// The module player in a process of its own: the helper program
// (artview-helper), started with exec for each job. libxmp reads and
// mixes modules from strangers; whatever a module does to it happens in
// the helper, which alone links libxmp and SDL2, owns the audio device,
// runs under a seccomp filter (music/player/sandbox.h) and shares nothing
// with the viewer but one socket (player_protocol.h). A helper that dies
// takes its music with it and leaves the viewer as it was.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "music/player_protocol.h"

namespace minimod {

inline constexpr const char* helper_program_name = "artview-helper";

// Where the helper program is: next to the running program (the build
// tree, or an install that keeps them together), then in the libexec
// folder beside its bin (../libexec/quorvane/), then in the libexec
// folder it was installed to. Empty when none is there.
std::string helper_program();
// Another place for it, for the tests (their binaries live elsewhere).
void set_helper_program(std::string path);

// The viewer's side.
struct PlayerProcess {
  pid_t pid = -1;
  int fd = -1;  // the viewer's end of the socket
};

// Starts a helper whose only tie to the viewer is the socket: standard
// input and output on /dev/null, standard error too (nothing the sound
// libraries print reaches the screen), no other file, the terminal's
// signals ignored, its own process group, and killed when the viewer
// ends. Empty when no process can be started (or no helper is found).
// A job's descriptors (at most 8) go along, as descriptors 4, 5, ... of
// the helper, in their order.
std::optional<PlayerProcess> start_player_process(std::span<const int> fds = {});

// Closes the socket (the player stops its music and ends), waits a moment
// for it, kills it if it is still there, and reaps it.
void end_player_process(PlayerProcess& p);

// Whether the process has ended (reaped then) or stopped answering.
bool player_gone(PlayerProcess& p);

using Deadline = std::chrono::steady_clock::time_point;

// A request and what follows it; false when the player does not take it
// by the deadline (gone, or hanging).
bool send_request(const PlayerProcess& p, const PlayerRequest& r, std::span<const std::uint8_t> payload,
                  Deadline deadline);
// The answer to a request that has one; empty when none comes by the
// deadline or it makes no sense.
std::optional<PlayerReport> read_report(const PlayerProcess& p, Deadline deadline);

// Reads exactly n bytes from fd into at; false when the other end is gone
// or the deadline passes first.
bool receive_bytes(int fd, std::uint8_t* at, std::size_t n, Deadline deadline);

}  // namespace minimod
