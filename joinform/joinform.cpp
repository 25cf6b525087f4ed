// Placeholder definitions until the screens are built.
#include "joinform/markup.h"
#include "joinform/screens.h"

namespace joinform {

const CrunchedScreen title_screen{};
const CrunchedScreen menu_screen{};
const CrunchedScreen personal_screen{};
const CrunchedScreen skill_screen{};

// An empty body draws nothing and leaves the cursor where it was, so the skill form's question
// loop and the help viewer's legend call run through without touching the screen.
void write_markup(std::string) {}
void write_status_line(int, std::string_view) {}
void decode_crunched_screen(std::span<const std::uint8_t>, std::size_t, console::ScreenCell*) {}
void show_screen(const CrunchedScreen&) {}
void draw_personal_screen() {}
void draw_skill_screen() {}
void draw_menu_screen() {}

}  // namespace joinform
