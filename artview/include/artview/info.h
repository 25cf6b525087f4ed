// artview --info: the SAUCE records of files, printed.
#pragma once

#include <string>
#include <vector>

namespace artview {

// Prints each file's SAUCE fields, or that it has none. Returns the exit
// code: 0, or 1 when a file could not be read (its message on stderr).
int run_info(const std::vector<std::string>& files);

}  // namespace artview
