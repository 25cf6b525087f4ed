// joinform's spine: the stage order, the title page with the role choice,
// and the animated title screen.
#pragma once

namespace joinform {

// The whole program: title page, title marquee, main menu, application
// file. Ends the program with exit code 0.
[[noreturn]] void run_joinform();

// The title page: asks for the role, stores it, empties the record's texts
// and hides the cursor.
void select_role();

// Shows title_screen and turns its logo until a key, which it consumes,
// then wipes the screen dark.
void run_title_marquee();

// One turn of the marquee: columns 2-79 of rows 4-11 move one column right
// as a ring, with a 1 ms pause after every slide_pace-th source column.
void marquee_step();

// The 80 steps that darken rows 2-14 from the right and rows 14-25 from
// the left, 5 ms apart.
void closing_wipe();

}  // namespace joinform
