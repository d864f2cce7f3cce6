// A text drawn from glyphs shaped once must look exactly as the same text laid out.
#include "app/ui/widgets/common/shaped_glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

// The text in white on black, as its layout draws it or from the shaped glyphs.
std::string pixels(const std::string& text, const ShapedGlyphs* glyphs, bool* drawn = nullptr) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 40);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(1, 1, 1);
  if (glyphs != nullptr) {
    const bool ok = glyphs->draw(cr, text, 4, 2);
    if (drawn != nullptr) *drawn = ok;
  } else {
    auto layout = Pango::Layout::create(cr);
    layout->set_font_description(Pango::FontDescription("Sans Bold 16"));
    layout->set_text(text);
    cr->move_to(4, 2);
    layout->show_in_cairo_context(cr);
  }
  surface->flush();
  return std::string(reinterpret_cast<const char*>(surface->get_data()),
                     surface->get_stride() * surface->get_height());
}

TEST(ShapedGlyphsTest, DrawsATextOfItsCharactersAsItsLayoutWouldAndRefusesAnyOther) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1, 1);
  auto layout = Pango::Layout::create(Cairo::Context::create(surface));
  layout->set_font_description(Pango::FontDescription("Sans Bold 16"));
  const ShapedGlyphs glyphs(layout, "0123456789:");
  for (const char* text : {"00:00", "59:59", "1:05:09", "123:47:38"}) {
    bool drawn = false;
    const std::string shaped = pixels(text, &glyphs, &drawn);
    ASSERT_TRUE(drawn) << text;
    EXPECT_TRUE(shaped == pixels(text, nullptr)) << text;
  }
  bool drawn = true;
  const std::string refused = pixels("1:0a", &glyphs, &drawn);
  EXPECT_FALSE(drawn);
  EXPECT_EQ(refused, pixels("", nullptr));  // nothing drawn
}

}  // namespace
}  // namespace morvane
