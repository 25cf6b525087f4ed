// The paced ANSI display and the press-Enter prompt.
#pragma once

#include <string_view>

namespace artview {

enum class PaceMode { jittered, steady };

void choose_and_show_ansi();
void show_ansi_file(std::string_view name, PaceMode mode);
void press_enter_prompt();

}  // namespace artview
