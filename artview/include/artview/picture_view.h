// Pictures of the packs in the terminal: decoded and drawn by the
// sandboxed helper (music/picture_job.h), written here on the terminal's
// alternate screen, left until a key, and then the screen as it was.
#pragma once

#include <string>
#include <string_view>

#include "pictures/graphics_mode.h"

namespace artview {

// Command 7's picker: the programs and the picture types.
inline constexpr std::string_view program_and_picture_mask =
    "*.EXE;*.GIF;*.PNG;*.JPG;*.JPEG;*.BMP;*.PCX;*.LBM;*.IFF";

// Whether a name is one of the picture types, by its extension (any case).
bool is_picture_name(std::string_view name);

// Command 7 on a picture (its DOS name): shown until a key; a picture the
// helper refuses says why in one line, held until Enter.
void show_picture_file(std::string_view dos_name);

// `artview PICTURE`: the picture alone, until a key. The exit code: 0, or
// 1 with the reason on stderr.
int show_picture_alone(const std::string& path, const pictures::GraphicsChoice& choice);

}  // namespace artview
