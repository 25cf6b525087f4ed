// The module player in a process of its own. libxmp reads and mixes
// modules from strangers; whatever a module does to it happens in the
// player process, which owns the audio device and shares nothing with the
// viewer but one socket (player_protocol.h). A player that dies takes its
// music with it and leaves the viewer as it was.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "music/player_protocol.h"

namespace minimod {

// The player's side: answers requests on fd until the viewer closes it
// (or sends what no viewer sends), then closes the device and returns. Runs
// in the player process; tests run it on a thread of their own.
void serve_player(int fd);

// The viewer's side.
struct PlayerProcess {
  pid_t pid = -1;
  int fd = -1;  // the viewer's end of the socket
};

// Forks a player whose only tie to the viewer is the socket: standard
// input and output on /dev/null, standard error too (nothing the sound
// libraries print reaches the screen), no other file, the terminal's
// signals ignored, its own process group, and killed when the viewer
// ends. Empty when no process can be started.
std::optional<PlayerProcess> start_player_process();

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

}  // namespace minimod
