// artview --info: the SAUCE records of files, printed.
#pragma once

#include <string>
#include <vector>

#include "artview/options.h"

namespace artview {

// Prints each file's SAUCE fields, or that it has none. Returns the exit
// code: 0, or 1 when a file could not be read (its message on stderr).
// Each file's SAUCE record, then how the viewer draws it: the dialect and
// why, the canvas (columns, and rows where SAUCE says) and the aspect.
int run_info(const std::vector<std::string>& files, const Options& options = {});

}  // namespace artview
