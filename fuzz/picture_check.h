// What every loader's picture keeps to, whatever the bytes: within the
// size limits, every cell there, the font and the colours the sizes say.
#pragma once

#include <cstdlib>

#include "artview/formats/picture.h"

inline void check_loaded(const artview::formats::Loaded& loaded) {
  using namespace artview::formats;
  if (!loaded.picture) {
    if (loaded.reason.empty() || loaded.reason.find('\n') != std::string::npos) std::abort();
    return;
  }
  const Picture& p = *loaded.picture;
  if (!loaded.reason.empty()) std::abort();
  if (p.width < 1 || p.width > max_columns || p.height < 1 || p.height > max_rows) std::abort();
  if (p.cells.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height)) std::abort();
  if (!p.true_colours.empty() && p.true_colours.size() != p.cells.size()) std::abort();
  if (p.font) {
    if (p.font->height < 1 || p.font->height > 32) std::abort();
    if (p.font->glyph_count != 256 && p.font->glyph_count != 512) std::abort();
    if (p.font->rows.size() != static_cast<std::size_t>(p.font->glyph_count * p.font->height)) std::abort();
  }
}
