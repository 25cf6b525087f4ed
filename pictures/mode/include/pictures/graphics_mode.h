// How a picture is drawn in the terminal, and the choice of it from the
// --graphics option and what the terminal says of itself. Free of any
// drawing library, so the viewer may link it alone.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace pictures {

enum class Graphics { kitty, sixel, iterm, symbols };

// --graphics=auto|kitty|sixel|iterm|symbols; auto is std::nullopt in a
// parsed choice.
struct GraphicsChoice {
  std::optional<Graphics> forced;
};

struct GraphicsName {
  std::string_view name;
  std::optional<Graphics> graphics;
};

inline constexpr std::array<GraphicsName, 5> graphics_names{{
    {"auto", std::nullopt},
    {"kitty", Graphics::kitty},
    {"sixel", Graphics::sixel},
    {"iterm", Graphics::iterm},
    {"symbols", Graphics::symbols},
}};

// The option's value, or std::nullopt when it names no mode.
std::optional<GraphicsChoice> parse_graphics_option(std::string_view value);

// What the terminal tells: its environment and, where the caller asked,
// its reply to the primary device-attributes query (device_attributes_query;
// an empty reply when it gave none).
struct TerminalFacts {
  std::string_view term;               // TERM
  std::string_view term_program;       // TERM_PROGRAM
  std::string_view lc_terminal;        // LC_TERMINAL (iTerm2 sets it, and ssh passes it on)
  bool kitty_window_id = false;        // KITTY_WINDOW_ID is set
  bool inside_multiplexer = false;     // TMUX or STY is set
  std::string_view device_attributes;  // e.g. "\x1b[?62;4;22c"
};

// The facts from the environment as getenv gives it (a null pointer for an
// unset variable), and the device-attributes reply if there is one; the
// strings looked up must outlive the facts.
TerminalFacts terminal_facts(const std::function<const char*(const char*)>& getenv,
                             std::string_view device_attributes = {});

// Primary device attributes: the terminal answers CSI ? Ps ; ... c, where a
// parameter 4 says it draws sixels.
inline constexpr std::string_view device_attributes_query = "\x1b[c";

// Whether a device-attributes reply lists sixel graphics (parameter 4).
bool reply_has_sixel(std::string_view reply);

// The mode to draw in: the forced one, else the best the terminal has.
Graphics choose_graphics(const GraphicsChoice& choice, const TerminalFacts& facts);

}  // namespace pictures
