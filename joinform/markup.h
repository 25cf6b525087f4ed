// joinform's colour markup writer.
#pragma once

#include <string>
#include <string_view>

namespace joinform {

void write_markup(std::string text);
void write_status_line(int column, std::string_view text);

}  // namespace joinform
