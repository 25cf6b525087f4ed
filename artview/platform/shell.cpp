// Placeholder until the command interpreter layer is built.
#include "artview/platform/shell.h"

namespace artview {

void run_through_shell(std::string_view) {}

}  // namespace artview
