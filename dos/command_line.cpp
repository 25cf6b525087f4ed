/*
 * Picks, afresh on each call, an outside interpreter or the built-in one.
 */
#include "dos/command_line.h"

#include <cstdlib>
#include <string>

#include "console/cp437.h"
#include "dos/command_files.h"
#include "dos/command_interpreter.h"
#include "dos/program_start.h"

namespace artview {

void run_through_shell(std::string_view command) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && *comspec && command::is_executable_file(comspec)) {
    // The whole line stays one argument, converted to UTF-8; the built-in interpreter takes it as
    // CP437.
    command::run_and_wait(comspec, {"/C", cp437::name_to_utf8(command)});
    return;
  }
  command::run_builtin_command(command);
}

}  // namespace artview
