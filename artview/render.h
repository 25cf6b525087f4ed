// artview --render: the interpreter on a headless console, for tools and tests.
#pragma once

#include <string>
#include <vector>

namespace artview {

// Returns the exit code.
int run_render(const std::string& out_path, const std::vector<std::string>& files);

}  // namespace artview
