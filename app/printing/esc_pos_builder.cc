#include "app/printing/esc_pos_builder.h"

#include <algorithm>

#include "app/printing/esc_pos_cmd.h"

namespace morvane {

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr char16_t kReplacement = 0xFFFD;
// CODE128 needs its code set named before the data; set B carries the printable ASCII range.
constexpr std::string_view kCodeSetB = "{B";
// The length byte covers the code-set selector too.
constexpr std::size_t kMaxBarcodeData = 0xFF - kCodeSetB.size();

// Text may never become a command: anything but the line feed, printable ASCII and printable
// Latin-1 goes out as "?". A product named with a control character (U+101B narrowed to ESC, say)
// would otherwise initialise, feed, resize or cut the paper.
std::uint8_t printable(char16_t unit) {
  if (unit == kLineFeed || (unit >= 0x20 && unit <= 0x7E) || (unit >= 0xA0 && unit <= 0xFF)) {
    return static_cast<std::uint8_t>(unit);
  }
  return '?';
}

// UTF-8 to UTF-16 code units. A malformed sequence becomes U+FFFD per offending byte, so a bad
// byte in a product name costs one character, not the printout.
std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    bool valid = i + static_cast<std::size_t>(extra) < s.size();  // every continuation present
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are malformed too.
    if (valid && ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                  (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      valid = false;
    }
    if (!valid) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::u16string spaces(std::size_t n) { return std::u16string(n, u' '); }

std::u16string layOut(const std::vector<std::string>& cells) {
  const std::size_t width = EscPosBuilder::kWidth;
  if (cells.empty()) return {};
  if (cells.size() == 1) return toUtf16(cells[0]);
  if (cells.size() == 2) {
    const std::u16string left = toUtf16(cells[0]);
    const std::u16string right = toUtf16(cells[1]);
    const std::size_t a = std::min(left.size(), width);
    const std::size_t b = std::min(right.size(), width);
    if (a + b < width) return left + spaces(width - a - b) + right;
    return left + right;
  }
  const std::u16string first = toUtf16(cells.front());
  const std::u16string second = toUtf16(cells[1]);
  const std::u16string last = toUtf16(cells.back());
  const std::size_t total = first.size() + second.size() + last.size();
  if (total >= width) return first + second + last;
  const std::size_t spare = width - total;
  // The odd space goes to the second gap.
  return first + spaces(spare / 2) + second + spaces(spare - spare / 2) + last;
}

}  // namespace

void EscPosBuilder::append(const PrintBytes& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void EscPosBuilder::appendUnits(std::u16string_view units) {
  out_.reserve(out_.size() + units.size());
  for (char16_t unit : units) out_.push_back(printable(unit));
}

EscPosBuilder& EscPosBuilder::init() {
  append(EscPosCmd::init());
  return *this;
}

EscPosBuilder& EscPosBuilder::text(std::string_view s) {
  appendUnits(toUtf16(s));
  return *this;
}

EscPosBuilder& EscPosBuilder::textln(std::string_view s) {
  text(s);
  out_.push_back(kLineFeed);
  return *this;
}

EscPosBuilder& EscPosBuilder::feed() {
  append(EscPosCmd::feedLines(3));
  return *this;
}

EscPosBuilder& EscPosBuilder::cut() {
  feed();
  append(EscPosCmd::cutPartial());
  return *this;
}

EscPosBuilder& EscPosBuilder::align(Alignment alignment) {
  switch (alignment) {
    case Alignment::left:
      append(EscPosCmd::alignLeft());
      break;
    case Alignment::center:
      append(EscPosCmd::alignCenter());
      break;
    case Alignment::right:
      append(EscPosCmd::alignRight());
      break;
  }
  return *this;
}

EscPosBuilder& EscPosBuilder::bold(bool on) {
  append(on ? EscPosCmd::boldOn() : EscPosCmd::boldOff());
  return *this;
}

EscPosBuilder& EscPosBuilder::fontSize(FontSize size) {
  switch (size) {
    case FontSize::normal:
      append(EscPosCmd::fontNormal());
      break;
    case FontSize::doubleHeight:
      append(EscPosCmd::fontDoubleHeight());
      break;
    case FontSize::doubleWidth:
      append(EscPosCmd::fontDoubleWidth());
      break;
    case FontSize::doubleSize:
      append(EscPosCmd::fontDouble());
      break;
  }
  return *this;
}

EscPosBuilder& EscPosBuilder::lineSeparator(std::string_view ch) {
  std::string line;
  for (int i = 0; i < kWidth; ++i) line += ch;
  return textln(line);
}

EscPosBuilder& EscPosBuilder::columns(const std::vector<std::string>& cells) {
  appendUnits(layOut(cells));
  out_.push_back(kLineFeed);
  return *this;
}

EscPosBuilder& EscPosBuilder::barcode(std::string_view data) {
  if (!barcodeFits(data)) return *this;
  append({0x1D, 0x68, 0x50});
  append({0x1D, 0x77, 0x02});
  append({0x1D, 0x6B, 0x49, static_cast<std::uint8_t>(kCodeSetB.size() + data.size())});
  for (char c : kCodeSetB) out_.push_back(static_cast<std::uint8_t>(c));
  for (char c : data) out_.push_back(static_cast<std::uint8_t>(c));
  return *this;
}

bool EscPosBuilder::barcodeFits(std::string_view data) {
  if (data.size() > kMaxBarcodeData) return false;
  return std::all_of(data.begin(), data.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

EscPosBuilder& EscPosBuilder::openDrawer() {
  append(EscPosCmd::openDrawer());
  return *this;
}

PrintBytes EscPosBuilder::build() const { return out_; }

}  // namespace morvane
