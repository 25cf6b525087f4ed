// The one way the viewer runs a command line.
#pragma once

#include <string_view>

namespace artview {

void run_through_shell(std::string_view command);

}  // namespace artview
