// Starting programs: what the command interpreter does with a first word
// that is none of its own commands, and how any outside program gets the
// terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/command_interpreter.h"

namespace artview::command {

enum class ProgramKind {
  native,          // an executable of this host (ELF or "#!" script, executable)
  not_executable,  // a host program without permission to run
  dos,             // anything else: an MZ file, a .COM image, a batch file
};

// The program a word names, as DOS looked it up: the current directory,
// then each directory of PATH; a name without an extension is tried with
// .COM, .EXE and .BAT in that order. A word with a directory part is looked
// up there only. Returns the host path.
std::optional<std::string> find_program(std::string_view word);
ProgramKind program_kind(const std::string& host_path);

// An executable of this host found on PATH by its exact name ("dosbox").
std::optional<std::string> find_host_executable(std::string_view name);

// Hands the terminal over, runs the program with the given arguments (argv
// 0 is the path itself), waits for it and takes the terminal back. Ctrl+C
// meanwhile belongs to the program. False when it could not be started.
bool run_and_wait(const std::string& path, const std::vector<std::string>& args);

// The interpreter's "any other first word": words[0] is the program,
// the rest its arguments.
void start_program_command(const std::vector<std::string>& words, const Output& out);

}  // namespace artview::command
