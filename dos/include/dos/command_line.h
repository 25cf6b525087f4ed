// The one way the viewer runs a command line.
//
// When COMSPEC names an executable file of this host, that program is
// started with the arguments "/C" and the command line (an argument vector,
// never a system shell's command string) and gets the terminal until it
// ends. Otherwise the built-in interpreter runs the line (see
// command_interpreter.h). Whether the line worked is never reported: the
// viewer goes on as if it had.
#pragma once

#include <string_view>

namespace artview {

void run_through_shell(std::string_view command);

}  // namespace artview
