// A few characters shaped once in a layout's font (a clock's digits and colon): a text made only
// of them is drawn as one run of glyphs, without being laid out and shaped again. A text that
// changes every second on many widgets spent most of its paint in layout.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_SHAPED_GLYPHS_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_SHAPED_GLYPHS_H_

#include <gtkmm.h>

#include <string>
#include <vector>

namespace morvane {

class ShapedGlyphs {
 public:
  // `layout` gives the font; `characters` are single bytes.
  ShapedGlyphs(const Glib::RefPtr<Pango::Layout>& layout, std::string characters);
  ~ShapedGlyphs();
  ShapedGlyphs(const ShapedGlyphs&) = delete;
  ShapedGlyphs& operator=(const ShapedGlyphs&) = delete;

  // Draws `text` with its top left at (x, y) in the source colour, as the layout would; false,
  // drawing nothing, when it holds a character not shaped here or the font needed more than one
  // face for them.
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, double x,
            double y) const;

 private:
  std::string characters_;
  PangoFont* font_ = nullptr;
  std::vector<PangoGlyphInfo> glyphs_;  // one per character
  double baseline_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_SHAPED_GLYPHS_H_
