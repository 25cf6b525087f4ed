// How a program ends: one clean-up path for every way out.
//
// end_program(code) unwinds to run_program in main, which runs the
// registered clean-ups (music stop, terminal restore) in reverse order,
// prints what the program leaves behind and returns the exit code. Signals
// and Ctrl+C only raise a flag; the console ends the program at its next
// read or write (Ctrl+Break).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

inline constexpr int exit_break = 255;
// A wrong command line, no terminal, or a terminal the programs cannot
// draw on: the user can mend each, so each is a usage error.
inline constexpr int exit_usage = 2;

// Run-time error numbers, as the DOS run-time library numbered them.
namespace rte {
inline constexpr int file_not_found = 2;
inline constexpr int path_not_found = 3;
inline constexpr int too_many_open_files = 4;
inline constexpr int access_denied = 5;
inline constexpr int invalid_handle = 6;
inline constexpr int disk_read_error = 100;
inline constexpr int disk_write_error = 101;
inline constexpr int file_not_open = 103;
inline constexpr int invalid_numeric_format = 106;
inline constexpr int write_protected = 150;
inline constexpr int drive_not_ready = 152;
inline constexpr int hardware_failure = 162;
}  // namespace rte

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
// the next file opened (the terminal, a capture, Temp.Dat) cannot become
// the program's stdin, stdout or stderr. main calls it first of all.
void fill_standard_descriptors();

// Text from outside (a file name, an argument, an environment variable) as
// it may be written to stdout or stderr: ESC as \e, the other control
// characters (C0, DEL, C1) and bytes that are not UTF-8 as \xNN, so that
// nothing in it reaches the terminal as a control. The rest stays as it is.
std::string printable(std::string_view text);

// errno -> run-time error number; writing picks 101 over 100 for the rest.
int runtime_error_number(int err, bool writing);

// Thrown by end_program; caught only by run_program.
struct ProgramExit {
  int code = 0;
  std::string message;   // printed on stderr after the terminal is restored
  std::string farewell;  // printed on stdout after the terminal is restored
};

[[noreturn]] void end_program(int code, std::string message = {});
// Ends the run for a failed file operation: "PROGRAM: cannot ACTION FILE:
// REASON (run-time error N)".
[[noreturn]] void fail_io(std::string_view action, std::string_view file, int err, bool writing);

// Name used in messages ("artview").
void set_program_name(std::string_view name);
const std::string& program_name();

// Clean-ups run at every way out, last registered first. The handle keeps
// a registration replaceable (an audio layer re-registers as it opens).
void at_cleanup(std::string_view name, std::function<void()> fn);
void remove_cleanup(std::string_view name);
void run_cleanups();

// What stops and goes on with the job (Ctrl+Z, then fg): `stopping` runs
// just before the program stops itself, `continuing` once it goes on.
// Only a stop the program takes itself runs them, so a SIGCONT that no
// stop came before changes nothing. Registered by name, like the clean-ups.
void at_job_stop(std::string_view name, std::function<void()> stopping, std::function<void()> continuing);
void remove_job_stop(std::string_view name);
void run_job_stopping();
void run_job_continuing();

// Text printed to stdout after the terminal is restored (e.g. closing lines
// written before the end).
void set_farewell(std::string text);
// Rows first..last (1-based) of the screen as it is now, left on the
// terminal in their colours after it is given back (plain text where the
// output is not a terminal).
void set_farewell_rows(int first, int last);
// How the terminal backend writes such rows in the colours it sends.
using FarewellRenderer = std::function<std::string(const std::array<ScreenCell, screen_size>& cells,
                                                   int first, int last, bool ice)>;
void set_farewell_renderer(FarewellRenderer renderer);

// What a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or a
// sanitizer's report runs before the program dies: async-signal-safe calls
// only. The terminal backend gives the terminal back there.
void set_fatal_restore(void (*restore)());

// Ctrl+Break, the terminating signals, and the fatal ones (which give the
// terminal back and then die by the same signal).
void install_signal_handlers();
bool break_requested();
void request_break(int code);
// Called by every console read and write: ends the program if a break or a
// terminating signal has arrived.
void check_break();

// Runs the program body under the clean-up path and returns its exit code.
int run_program(const std::function<int()>& body);

}  // namespace console
