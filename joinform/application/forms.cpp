// Placeholder entries until the forms and the file writer are built.
#include "joinform/application/forms.h"

namespace joinform {

void restart_key_wait() {}
void run_personal_form() {}
void run_skill_form() {}
void write_application() {}

}  // namespace joinform
