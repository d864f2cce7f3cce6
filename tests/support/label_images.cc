/*
 * Draws label pictures with cairo and saves them as PNG. A label is painted in order: white
 * ground, text lines, then the barcode, whose digits become a string of '1' (bar) and '0' (gap)
 * modules that turn into rectangles. Both public functions end in write(), which turns a failed
 * save into an exception.
 */
#include "tests/support/label_images.h"

#include <cairo.h>

#include <memory>
#include <stdexcept>

namespace morvane::testing {

namespace {

// These deleters let unique_ptr release the cairo objects even when write() throws.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// EAN-13 module patterns: the left half's digits in odd (L) or even (G) parity chosen by the
// first digit, the right half in R.
constexpr const char* kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr const char* kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr const char* kR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                "1001110", "1010000", "1000100", "1001000", "1110100"};
constexpr const char* kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                     "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Needs 13 decimal digits, since each character indexes the tables unchecked. The result has 3 +
// 6*7 + 5 + 6*7 + 3 = 95 modules.
std::string ean13Modules(const std::string& digits) {
  std::string modules = "101";
  const int first = digits[0] - '0';
  for (int i = 1; i <= 6; ++i) {
    const int d = digits[i] - '0';
    // The first digit gets no modules of its own; it shows only in the choice of tables. A leading
    // 4 selects "LGLLGG", so the second digit comes from kL and the third from kG.
    modules += kParity[first][i - 1] == 'L' ? kL[d] : kG[d];
  }
  modules += "01010";
  for (int i = 7; i <= 12; ++i) modules += kR[digits[i] - '0'];
  modules += "101";
  return modules;
}

void drawText(cairo_t* cr, const LabelLine& line) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         line.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, line.size);
  cairo_move_to(cr, line.x, line.baseline);
  cairo_show_text(cr, line.text.c_str());
}

void write(cairo_surface_t* surface, const std::string& path) {
  cairo_surface_flush(surface);
  if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("could not write " + path);
  }
}

}  // namespace

void drawLabel(const LabelImage& label, const std::string& path) {
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, label.width, label.height));
  std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
  // A new RGB24 surface starts out black, so without this white ground the black text and bars
  // would not show.
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  for (const LabelLine& line : label.lines) drawText(cr.get(), line);
  if (label.barcode) {
    const LabelBarcode& code = *label.barcode;
    const std::string modules = ean13Modules(code.digits);
    for (std::size_t i = 0; i < modules.size(); ++i) {
      if (modules[i] == '1') {
        // Module i starts i widths from the left edge: with x = 100 and module = 4, module 2
        // covers 108 to 112. The rectangles gather in one path, which the single fill after the
        // loop paints.
        cairo_rectangle(cr.get(), code.x + i * code.module, code.top, code.module, code.height);
      }
    }
    cairo_fill(cr.get());
    drawText(cr.get(), LabelLine{code.digits, code.x + 4 * code.module,
                                 code.top + code.height + 36, 32, false});
  }
  write(surface.get(), path);
}

void drawBlankImage(int width, int height, const std::string& path) {
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 0.8, 0.6, 0.2);
  cairo_paint(cr.get());
  write(surface.get(), path);
}

}  // namespace morvane::testing
