// The paced ANSI display and the press-Enter prompt.
#pragma once

#include <string_view>

namespace artview {

enum class PaceMode { jittered, steady };

void choose_and_show_ansi();
void show_ansi_file(std::string_view name, PaceMode mode);
void press_enter_prompt();

// The pause in milliseconds before the next byte reaches the interpreter,
// by the mode's table; jittered levels 2 and 3 take their draws from the
// program's generator.
int pause_ms(PaceMode mode, int view_speed);

}  // namespace artview
