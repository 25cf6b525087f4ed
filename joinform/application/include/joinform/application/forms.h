// The two forms behind the main menu's entries 2 and 3, the key-wait
// animation the menu restarts before each, and the file writer.
#pragma once

namespace joinform {

void restart_key_wait();
void run_personal_form();
void run_skill_form();
void write_application();

}  // namespace joinform
