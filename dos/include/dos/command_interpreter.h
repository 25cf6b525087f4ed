// The built-in command interpreter: what runs a command line when COMSPEC
// names no program of this host. It knows DEL, COPY and PKUNZIP and starts
// any other first word as a program. Nothing is ever handed to a system
// shell: a line is split into words here and the words are used as they
// are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace artview::command {

// Where the interpreter's messages go: the console at the cursor, or
// nowhere when the line ends in "> Nul".
struct Output {
  bool discard = false;
};
void say(const Output& out, std::string_view text);
void say_line(const Output& out, std::string_view text = {});

struct CommandLine {
  std::vector<std::string> words;  // CP437, quotes removed
  bool discard_output = false;     // a trailing "> Nul", any case
  bool bad_syntax = false;         // a redirection or pipe other than that
};

// Words are split at blanks and tabs; a double-quoted stretch belongs to
// the word it stands in, blanks and all. An unquoted "<", ">" or "|"
// stands apart from the words around it.
CommandLine parse_command_line(std::string_view line);

// Called after the interpreter has said why a program it was asked to
// start cannot run (not found, not executable, a DOS program without an
// emulator), unless its output goes to "Nul": the message is then read
// before the caller's screen comes back. The viewer sets its press-Enter
// prompt here; by default nothing waits.
void set_start_failure_pause(void (*pause)());
void pause_after_start_failure(const Output& out);

// Runs one command line. Failures give the interpreter's messages and are
// never reported back: the caller goes on as if the command had worked.
void run_builtin_command(std::string_view line);

// The interpreter's own commands; words[0] is the command's name.
void del_command(const std::vector<std::string>& words, const Output& out);
void copy_command(const std::vector<std::string>& words, const Output& out);

// Why the last COPY the built-in interpreter ran since forget_copy_outcome()
// copied nothing, in a few words ("disk full", ...), for whoever ran the
// line to tell the user (its messages may have gone to "Nul"); empty when
// it copied. Nothing when no COPY ran (or an outside interpreter ran it).
std::optional<std::string> last_copy_failure();
void forget_copy_outcome();

}  // namespace artview::command
