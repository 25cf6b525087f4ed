// Placeholder commands until the archive and program commands are built.
#include "artview/archive.h"

namespace artview {

void choose_zip() {}
void run_vga_program() {}

}  // namespace artview
