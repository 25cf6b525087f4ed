// Zipped ANSIs and picture programs.
#pragma once

namespace artview {

void choose_zip();
void run_vga_program();

}  // namespace artview
