// The two forms behind the main menu's entries 2 and 3, and the file writer.
#pragma once

namespace joinform {

void run_personal_form();
void run_skill_form();
void write_application();

}  // namespace joinform
