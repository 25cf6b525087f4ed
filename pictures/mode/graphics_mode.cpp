/*
 * Settles on one drawing mode from the option text and what the terminal says of itself.
 * terminal_facts gathers environment strings and the device-attributes reply as views, without
 * copying them. choose_graphics lets a forced mode win, then tests those facts in a fixed order,
 * reading the reply through reply_has_sixel.
 */
#include "pictures/graphics_mode.h"

#include <cstddef>

namespace pictures {

std::optional<GraphicsChoice> parse_graphics_option(std::string_view value) {
  for (const GraphicsName& n : graphics_names) {
    // "auto" matches too and gives a choice with forced empty, which differs from the std::nullopt
    // of an unknown name.
    if (n.name == value) return GraphicsChoice{n.graphics};
  }
  return std::nullopt;
}

bool reply_has_sixel(std::string_view reply) {
  // CSI ? Ps ; Ps ... c, as ESC [ or the 8-bit CSI.
  std::size_t start = reply.find("\x1b[?");
  // The ESC form may begin anywhere in the reply, the 8-bit form only at its first byte.
  if (start != std::string_view::npos) {
    start += 3;
  } else if (!reply.empty() && static_cast<unsigned char>(reply[0]) == 0x9b && reply.size() > 1 &&
             reply[1] == '?') {
    start = 2;
  } else {
    return false;
  }
  const std::size_t end = reply.find('c', start);
  if (end == std::string_view::npos) return false;
  std::string_view params = reply.substr(start, end - start);
  // Whole parameters are compared: "62;4;22" fails on "62" and matches on "4", while "64" alone
  // would not.
  while (!params.empty()) {
    const std::size_t semi = params.find(';');
    const std::string_view p = params.substr(0, semi);
    if (p == "4") return true;
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return false;
}

namespace {

constexpr bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

TerminalFacts terminal_facts(const std::function<const char*(const char*)>& getenv,
                             std::string_view device_attributes) {
  auto value = [&](const char* name) {
    const char* v = getenv(name);
    return v != nullptr ? std::string_view(v) : std::string_view();
  };
  TerminalFacts f;
  f.term = value("TERM");
  f.term_program = value("TERM_PROGRAM");
  f.lc_terminal = value("LC_TERMINAL");
  // Tested by pointer, so a variable set to an empty string still counts.
  f.kitty_window_id = getenv("KITTY_WINDOW_ID") != nullptr;
  f.inside_multiplexer = getenv("TMUX") != nullptr || getenv("STY") != nullptr;
  f.device_attributes = device_attributes;
  return f;
}

Graphics choose_graphics(const GraphicsChoice& choice, const TerminalFacts& facts) {
  if (choice.forced) return *choice.forced;
  // A multiplexer draws its own screen from text cells: images sent through
  // it are lost or land where the panes do not expect them.
  if (facts.inside_multiplexer || starts_with(facts.term, "screen") || starts_with(facts.term, "tmux")) {
    return Graphics::symbols;
  }
  if (facts.kitty_window_id || facts.term == "xterm-kitty" || facts.term == "xterm-ghostty" ||
      facts.term_program == "ghostty") {
    return Graphics::kitty;
  }
  // Tested before the sixel reply, so WezTerm gets iterm even when its reply lists parameter 4.
  if (facts.term_program == "iTerm.app" || facts.lc_terminal == "iTerm2" || facts.term_program == "WezTerm") {
    return Graphics::iterm;
  }
  if (reply_has_sixel(facts.device_attributes) || starts_with(facts.term, "foot") ||
      starts_with(facts.term, "mlterm")) {
    return Graphics::sixel;
  }
  return Graphics::symbols;
}

}  // namespace pictures
