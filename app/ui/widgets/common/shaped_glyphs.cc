/*
 * Shapes a small set of characters once, in the constructor, and keeps a glyph for each. The draw
 * method then builds a run by looking up those glyphs instead of laying the text out. When the set
 * does not shape simply, the font stays null and every draw returns false, so the caller needs its
 * own layout to fall back on.
 */
#include "app/ui/widgets/common/shaped_glyphs.h"

#include <pango/pangocairo.h>

#include <utility>

namespace morvane {

ShapedGlyphs::ShapedGlyphs(const Glib::RefPtr<Pango::Layout>& layout, std::string characters)
    : characters_(std::move(characters)) {
  // The text is set on a copy, which leaves the caller's layout as it was.
  const Glib::RefPtr<Pango::Layout> sample = layout->copy();
  sample->set_text(characters_);
  PangoLayoutLine* line = pango_layout_get_line_readonly(sample->gobj(), 0);
  // One run in one font, one glyph per character; otherwise every text is laid out.
  if (line == nullptr || line->runs == nullptr || line->runs->next != nullptr) return;
  const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
  const PangoGlyphString* shaped = run->glyphs;
  const int count = static_cast<int>(characters_.size());
  // Bytes and glyphs match in number only when no character takes several bytes and none are
  // joined into one glyph.
  if (run->item->offset != 0 || shaped->num_glyphs != count) return;
  std::vector<PangoGlyphInfo> glyphs(characters_.size());
  for (int i = 0; i < count; ++i) {
    // The cluster value is the byte a glyph came from, so the glyph is filed under its character's
    // index whatever the run's order.
    const int at = shaped->log_clusters[i];
    if (at < 0 || at >= count) return;
    glyphs[at] = shaped->glyphs[i];
    glyphs[at].geometry.x_offset = 0;
    glyphs[at].geometry.y_offset = 0;
  }
  // Members are set only after every check has passed. The font is referenced because the run that
  // lends it goes with the sample.
  glyphs_ = std::move(glyphs);
  font_ = PANGO_FONT(g_object_ref(run->item->analysis.font));
  baseline_ = pango_layout_get_baseline(sample->gobj()) / static_cast<double>(PANGO_SCALE);
}

ShapedGlyphs::~ShapedGlyphs() {
  if (font_ != nullptr) g_object_unref(font_);
}

bool ShapedGlyphs::draw(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, double x,
                        double y) const {
  if (font_ == nullptr) return false;
  PangoGlyphString* glyphs = pango_glyph_string_new();
  pango_glyph_string_set_size(glyphs, static_cast<int>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = characters_.find(text[i]);
    if (at == std::string::npos) {
      pango_glyph_string_free(glyphs);
      return false;
    }
    // With "0123456789:" shaped, the text "1:" takes glyphs 1 and 10.
    glyphs->glyphs[i] = glyphs_[at];
    glyphs->log_clusters[i] = static_cast<int>(i);
  }
  // Pango draws a glyph string from its baseline, so the top edge is moved down by it.
  cr->move_to(x, y + baseline_);
  pango_cairo_show_glyph_string(cr->cobj(), font_, glyphs);
  pango_glyph_string_free(glyphs);
  return true;
}

}  // namespace morvane
