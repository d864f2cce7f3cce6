#include "app/printing/esc_pos_builder.h"

#include <algorithm>
#include <stdexcept>

#include "app/printing/esc_pos_cmd.h"

namespace morvane {

namespace {

constexpr std::uint16_t kLineFeed = 0x0A;
constexpr char16_t kReplacement = 0xFFFD;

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
  out_.insert(out_.end(), units.begin(), units.end());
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
  PrintBytes encoded;
  for (char16_t unit : toUtf16(data)) {
    if (unit > 0xFF) {
      throw std::invalid_argument("Barcode data is not Latin-1 text: " + std::string(data));
    }
    encoded.push_back(static_cast<std::uint8_t>(unit));
  }
  // The length goes out as one byte: longer data would make the printer read part of it as
  // commands.
  if (encoded.size() > 0xFF) {
    throw std::invalid_argument("Barcode data is longer than 255 characters");
  }
  append({0x1D, 0x68, 0x50});
  append({0x1D, 0x77, 0x02});
  append({0x1D, 0x6B, 0x49, static_cast<std::uint8_t>(encoded.size())});
  append(encoded);
  return *this;
}

EscPosBuilder& EscPosBuilder::openDrawer() {
  append(EscPosCmd::openDrawer());
  return *this;
}

PrintBytes EscPosBuilder::build() const {
  PrintBytes bytes;
  bytes.reserve(out_.size());
  for (std::uint16_t element : out_) bytes.push_back(static_cast<std::uint8_t>(element & 0xFF));
  return bytes;
}

}  // namespace morvane
