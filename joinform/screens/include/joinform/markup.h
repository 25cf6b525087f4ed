// joinform's colour markup writer.
//
// A ColourMarkup text is CP437 bytes in which the escape byte 0xE9 ("Θ")
// and the code character after it change colours or act on the screen;
// every other byte goes to the console unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace joinform {

inline constexpr std::uint8_t markup_escape = 0xE9;

// Writes text at the cursor, interpreting its codes. The colours it sets
// stay in force afterwards; "Θ■" ends the program with exit code 0.
void write_markup(std::string text);

// The bottom status row: a magenta line over columns 45-77 of row 23, then
// text (markup) from the given column.
void write_status_line(int column, std::string_view text);

}  // namespace joinform
