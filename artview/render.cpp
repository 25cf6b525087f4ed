// Placeholder until the render mode is built.
#include "artview/render.h"

namespace artview {

int run_render(const std::string&, const std::vector<std::string>&) { return 1; }

}  // namespace artview
