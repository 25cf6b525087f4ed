// artview --render: the interpreter on a headless console, for tools and tests.
#pragma once

#include <string>
#include <vector>

namespace artview {

// Interprets the files in turn on a headless console, writes the 4000 bytes
// of the screen (character, attribute) to out_path and prints the cursor
// and text_attr on stdout. Returns the exit code: 0, or the run-time error
// number of a file that could not be read or written (message on stderr).
int run_render(const std::string& out_path, const std::vector<std::string>& files);

}  // namespace artview
