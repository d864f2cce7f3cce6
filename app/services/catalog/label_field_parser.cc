/*
 * Turns the recognised lines of a label into suggestions for a name, price, barcode and pack size,
 * using fixed patterns and word lists. parse normalises the text of the boxes and drops empty
 * lines, then runs the four finders over the same list. Order matters: the pack is found before
 * the price, so that its number is not taken for an amount, and the barcode before the name, so
 * that its line is not taken for a title. Each finder settles rival readings by its own rule, such
 * as length, confidence or printed area. The only state kept between calls is the compiled
 * patterns and constant tables.
 */
#include "app/services/catalog/label_field_parser.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <regex>
#include <string_view>

#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {

std::string toString(LabelConfidence confidence) {
  switch (confidence) {
    case LabelConfidence::low:
      return "LabelConfidence.low";
    case LabelConfidence::medium:
      return "LabelConfidence.medium";
    case LabelConfidence::high:
      return "LabelConfidence.high";
  }
  // Reached only by a value outside the enumerators, which then reads as the least sure.
  return "LabelConfidence.low";
}

namespace {

// The normalised text is what the finders read; the box keeps the raw text and supplies the
// geometry that ranks names.
struct OcrLine {
  std::string text;  // normalised
  LabelTextBox box;
  double area() const { return box.width * box.height; }
};

// The currency markers. "k" counts only when no letter or digit follows it, so that "2 kg" is a
// weight and never a price; longer words come before their prefixes ("kyats" before "kyat").
constexpr const char* kMarkers = "(?:mmk|ks|kyats|kyat|baht|usd|rm|k(?![a-z0-9])|฿|\\$)";
// Greedy, so it also takes separators that end the amount ("1,500." is captured whole); parsePrice
// drops them.
constexpr const char* kNumberToken = "([0-9][0-9.,]*)";

// Built on first use and kept for the process; std::regex matching is safe from any thread.
const std::regex& numberThenMarker() {
  static const std::regex pattern(std::string(kNumberToken) + "\\s*\\.?\\s*" + kMarkers,
                                  std::regex::ECMAScript | std::regex::icase);
  return pattern;
}

// The optional dot lets an abbreviated marker through, as in "Ks. 1500". Group 1 is the number
// here as in numberThenMarker, which lets findPrice treat both patterns alike.
const std::regex& markerThenNumber() {
  static const std::regex pattern(std::string(kMarkers) + "\\s*\\.?\\s*" + kNumberToken,
                                  std::regex::ECMAScript | std::regex::icase);
  return pattern;
}

// Covers the whole line, with commas required between groups of three: "500", "1,500" and "12.50"
// match, while "1500" does not.
const std::regex& bareNumberLine() {
  static const std::regex pattern("^[0-9]{1,3}(?:,[0-9]{3})*(?:\\.[0-9]+)?$");
  return pattern;
}

// Alternatives in the order they are tried; the word boundary makes "litre" skip "l".
const std::regex& packRegex() {
  static const std::regex pattern(
      "([0-9]{1,4}(?:\\.[0-9]{1,3})?)\\s?"
      "(ml|l|litres?|liters?|g|kg|mg|oz|pcs|pieces?|pkts?|packets?|packs?|sachets?|bottles?|"
      "cans?|boxes|box|bars?|sticks?|sheets?)\\b",
      std::regex::ECMAScript | std::regex::icase);
  return pattern;
}

// Exactly one separator followed by three digits, so "1,500" and "1.500" both count as grouped,
// but "1,500,000" does not and takes the later steps of parsePrice.
const std::regex& thousandsGrouped() {
  static const std::regex pattern("^[0-9]{1,3}[.,][0-9]{3}$");
  return pattern;
}

const std::regex& dotThenThreeDigits() {
  static const std::regex pattern("^[0-9]+\\.[0-9]{3}$");
  return pattern;
}

// Upper-case fragments looked for anywhere in a line; stems such as "MANUFACTUR" cover several
// word forms. The array size must equal the number of entries: a larger size would leave null
// pointers that hasNoiseWords would pass to find.
constexpr std::array<const char*, 38> kNoisePhrases = {
    "INGREDIENT", "NUTRITION",   "CARBOHYDRAT", "MADE IN",     "PRODUCT OF", "MANUFACTUR",
    "DISTRIBUTED", "IMPORTED BY", "EXPORTED BY", "BEST BEFORE", "EXPIR",      "BATCH",
    "LOT NO",     "LOT #",       "NO.",         "KEEP ",       "REFRIGER",   "ALLERG",
    "WARNING",    "CAUTION",     "STORAGE",     "SHELF LIFE",  "BARCODE",    "RECYCL",
    "SERVING",    "DAILY VALUE", "SATURATED",   "TRANS FAT",   "CHOLESTEROL", "DIETARY",
    "ADDRESS",    "PHONE",       "FAX",         "WWW.",        "HTTP",       ".COM",
    "EMAIL",      "@"};

// One of these can belong to a product's own name, as in "Protein Bar", so hasNoiseWords asks for
// two different ones.
constexpr std::array<const char*, 11> kNutrientWords = {
    "ENERGY", "PROTEIN", "SUGAR",     "VITAMIN",     "SODIUM",  "FIBER",
    "IRON",   "CALCIUM", "POTASSIUM", "MAY CONTAIN", "CONTAINS"};

// Written as isPackOnlyLine leaves a caption: upper case, with spaces, dots, commas and colons
// removed, so "Net Wt." is "NETWT". An entry with a space in it could never match.
constexpr std::array<const char*, 9> kPackCaptions = {"NETWT",   "NETWEIGHT",   "NETVOL",
                                                      "NETVOLUME", "WEIGHT",    "VOLUME",
                                                      "GROSSWT", "GROSSWEIGHT", "MASS"};

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// GLib allocates the result, so it is copied and then freed with g_free.
std::string unicodeUpper(std::string_view text) {
  gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
  std::string result = upper ? upper : std::string(text);
  g_free(upper);
  return result;
}

// Counts code points, so that a letter of several bytes is one character; text that is not valid
// UTF-8 is counted in bytes.
std::size_t characterCount(const std::string& text) {
  return g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)
             ? static_cast<std::size_t>(g_utf8_strlen(text.c_str(), -1))
             : text.size();
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// Myanmar digits (U+1040 to U+1049, UTF-8 E1 81 80..89) become ASCII digits; runs of white space
// become one space; the ends are trimmed.
std::string normalize(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (isAsciiSpace(text[i])) {
      // White space is only remembered here and written before the next visible character, so
      // spaces at the start and at the end never reach the output.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    // Compares three bytes at once: E1 81 85 gives 0x85 - 0x80 = 5, written as '5'. Skipping two
    // more bytes here and one in the loop header passes the whole character.
    if (byte == 0xE1 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x81) {
      const auto last = static_cast<unsigned char>(text[i + 2]);
      if (last >= 0x80 && last <= 0x89) {
        out += static_cast<char>('0' + (last - 0x80));
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string stripped(const std::string& text, std::string_view drop) {
  std::string out;
  for (char c : text) {
    if (drop.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

struct Found {
  std::string value;
  LabelConfidence confidence = LabelConfidence::low;
};

// Keeps the longest candidate that passes isGtin; at equal length the surer one wins, and after
// that the earlier one.
std::optional<Found> findBarcode(const std::vector<OcrLine>& lines) {
  std::optional<Found> best;
  auto consider = [&best](const std::string& candidate, LabelConfidence confidence) {
    if (!LabelFieldParser::isGtin(candidate)) return;
    if (!best || candidate.size() > best->value.size() ||
        (candidate.size() == best->value.size() && confidence > best->confidence)) {
      best = Found{candidate, confidence};
    }
  };
  for (const OcrLine& line : lines) {
    const bool digitsLine = std::all_of(line.text.begin(), line.text.end(), [](char c) {
      return isAsciiDigit(c) || isAsciiSpace(c) || c == '.' || c == '-';
    });
    const LabelConfidence confidence = digitsLine ? LabelConfidence::high : LabelConfidence::medium;
    // Rejoins a number printed in groups: "9638 5074" becomes 96385074, whereas the scan below
    // sees two runs of four digits and ignores both.
    if (digitsLine) {
      const std::string joined = stripped(line.text, " \t\n\r\f\v.-");
      if (joined.size() >= 8 && joined.size() <= 14) consider(joined, confidence);
    }
    for (std::size_t i = 0; i < line.text.size();) {
      if (!isAsciiDigit(line.text[i])) {
        ++i;
        continue;
      }
      // Runs are cut after 14 digits and the scan goes on from the cut. A run is tested whole, so
      // a valid code inside a longer run is not searched for.
      std::size_t end = i;
      while (end < line.text.size() && end - i < 14 && isAsciiDigit(line.text[end])) ++end;
      if (end - i >= 8) consider(line.text.substr(i, end - i), confidence);
      i = end;
    }
  }
  return best;
}

bool hasNoiseWords(const std::string& text) {
  const std::string upper = unicodeUpper(text);
  for (const char* phrase : kNoisePhrases) {
    if (upper.find(phrase) != std::string::npos) return true;
  }
  int nutrients = 0;
  for (const char* word : kNutrientWords) {
    if (upper.find(word) != std::string::npos && ++nutrients >= 2) return true;
  }
  return false;
}

// Brings the spellings packRegex accepts to one form per unit, so "2 Litres" and "2 l" both give
// "2L". A unit added to that pattern needs a rule here if its plural or variants should be merged;
// otherwise it comes out merely in lower case.
std::string writtenUnit(const std::string& unit) {
  const std::string u = asciiLower(unit);
  if (u == "l" || u.rfind("lit", 0) == 0) return "L";
  if (u == "pcs" || u.rfind("piece", 0) == 0) return "pcs";
  if (u.rfind("pkt", 0) == 0 || u.rfind("packet", 0) == 0) return "pkt";
  if (u == "boxes") return "box";
  // The remaining words are written as their singular: drop a plural "s".
  static constexpr std::array<const char*, 6> kPlurals = {"packs",   "sachets", "bottles",
                                                          "cans",    "bars",    "sticks"};
  for (const char* plural : kPlurals) {
    if (u == plural) return u.substr(0, u.size() - 1);
  }
  if (u == "sheets") return "sheet";
  return u;  // ml, g, kg, mg, oz and the singular words
}

// Prefers the longest written form, not the largest quantity: "330ml" beats "6pcs", and the first
// of equal length stays. Noise lines are skipped, so a serving size in a nutrition table does not
// count.
std::optional<std::string> findPack(const std::vector<OcrLine>& lines) {
  std::optional<std::string> pack;
  for (const OcrLine& line : lines) {
    if (hasNoiseWords(line.text)) continue;
    for (auto it = std::sregex_iterator(line.text.begin(), line.text.end(), packRegex());
         it != std::sregex_iterator(); ++it) {
      std::string number = (*it)[1].str();
      // Drops a fraction made only of zeros: "1.0" becomes "1", while "1.50" stays as it is.
      if (const auto dot = number.find('.'); dot != std::string::npos &&
                                             number.find_first_not_of('0', dot + 1) ==
                                                 std::string::npos) {
        number.resize(dot);
      }
      std::string candidate = number + writtenUnit((*it)[2].str());
      if (!pack || candidate.size() > pack->size()) pack = std::move(candidate);
    }
  }
  return pack;
}

// Judges the whole line, not the amount matched in it. A lone "k" counts at the end of the line or
// before anything but an ASCII letter or digit.
bool passesKyatTest(const std::string& text) {
  const std::string lower = asciiLower(text);
  for (const char* word : {"mmk", "ks", "kyat"}) {  // "kyats" contains "kyat"
    if (lower.find(word) != std::string::npos) return true;
  }
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (lower[i] != 'k') continue;
    if (i + 1 == lower.size() || !(isAsciiLetter(lower[i + 1]) || isAsciiDigit(lower[i + 1]))) {
      return true;
    }
  }
  return false;
}

// In thousands mode a separator before exactly three final digits can group thousands; in plain
// mode a dot is always the decimal point and commas are dropped.
enum class PriceMode { thousands, plain };

// In thousands mode "1.500" and "1,500" give 1500, "12.5" stays 12.5, and "1,500,000" gives
// 1500000 once its commas are gone. In plain mode "1.500" is 1.5.
std::optional<double> parsePrice(const std::string& token, PriceMode mode) {
  std::string text(trimmed(token));
  while (!text.empty() && (text.back() == '.' || text.back() == ',')) text.pop_back();
  if (text.empty()) return std::nullopt;
  if (mode == PriceMode::thousands && std::regex_match(text, thousandsGrouped())) {
    return parseNumberText(stripped(text, ".,"));
  }
  const std::string plain = stripped(text, ",");
  const std::optional<double> value = parseNumberText(plain);
  if (!value || !std::isfinite(*value) || mode == PriceMode::plain) return value;
  // Catches a dot group behind more digits than thousandsGrouped allows: "1,500.000" has become
  // "1500.000" and is read as 1500000.
  if (std::regex_match(plain, dotThenThreeDigits())) return parseNumberText(stripped(plain, "."));
  return value;
}

std::optional<Found> findPrice(const std::vector<OcrLine>& lines,
                               const std::optional<std::string>& pack) {
  std::optional<double> price;
  LabelConfidence confidence = LabelConfidence::low;
  for (const OcrLine& line : lines) {
    const LabelConfidence lineConfidence =
        passesKyatTest(line.text) ? LabelConfidence::high : LabelConfidence::medium;
    for (const std::regex* pattern : {&numberThenMarker(), &markerThenNumber()}) {
      for (auto it = std::sregex_iterator(line.text.begin(), line.text.end(), *pattern);
           it != std::sregex_iterator(); ++it) {
        const std::optional<double> value = parsePrice((*it)[1].str(), PriceMode::thousands);
        if (!value) continue;
        // Only a strictly surer line replaces the amount held, so the first one wins among equals:
        // "50 baht" followed by "1500 Ks" gives 1500, and a later "2000 Ks" changes nothing.
        if (!price || lineConfidence > confidence) {
          price = value;
          confidence = lineConfidence;
        }
      }
    }
  }
  // Without any marked amount, the first line that is just a number is offered with low
  // confidence. The pack's number is excluded: with the pack "500ml", a line "500" is passed over.
  if (!price) {
    std::optional<double> packNumber;
    if (pack) {
      std::string digits;
      for (char c : *pack) {
        if (isAsciiDigit(c) || c == '.') digits += c;
      }
      packNumber = parseNumberText(digits);
    }
    for (const OcrLine& line : lines) {
      if (!std::regex_match(line.text, bareNumberLine())) continue;
      const std::optional<double> value = parsePrice(line.text, PriceMode::plain);
      if (value && (!packNumber || *value != *packNumber)) {
        price = value;
        confidence = LabelConfidence::low;
        break;
      }
    }
  }
  if (!price) return std::nullopt;
  return Found{Formatters::trim(*price), confidence};
}

// Applies to names only. A line without ASCII letters or digits is noise, and so is one where
// digits are more than half of these: "A12" (2 of 3) is dropped, "AB12" (2 of 4) is kept. Eight
// words or more read as a sentence rather than a title.
bool isNoiseLine(const std::string& text) {
  if (hasNoiseWords(text)) return true;
  int alnum = 0;
  int digits = 0;
  for (char c : text) {
    if (isAsciiDigit(c)) ++digits;
    if (isAsciiDigit(c) || isAsciiLetter(c)) ++alnum;
  }
  if (alnum == 0 || digits > 0.5 * alnum) return true;
  return words(text).size() >= 8;
}

// Removes the pack sizes and separators and looks at what remains: "Net Wt. 500 g" leaves "NETWT",
// a caption, so the line is no name; "Milk 500ml" leaves "MILK" and stays a candidate.
bool isPackOnlyLine(const std::string& text) {
  if (!std::regex_search(text, packRegex()) || words(text).size() > 4) return false;
  static const std::regex separators("[.,:\\s]+");
  const std::string rest = asciiUpper(
      std::regex_replace(std::regex_replace(text, packRegex(), ""), separators, ""));
  if (rest.empty()) return true;
  return std::find(kPackCaptions.begin(), kPackCaptions.end(), rest) != kPackCaptions.end();
}

// Splits at hyphens and keeps each part's first character, lowering the rest (COCA-COLA gives
// Coca-Cola, 500ML gives 500ml).
std::string titleCase(const std::string& word) {
  std::string out;
  std::size_t start = 0;
  while (start <= word.size()) {
    const std::size_t end = std::min(word.find('-', start), word.size());
    const std::string part = word.substr(start, end - start);
    if (!part.empty()) {
      // Steps over a whole UTF-8 character, so that a first letter of several bytes is not split.
      const char* second = g_utf8_next_char(part.c_str());
      const std::size_t firstLength = static_cast<std::size_t>(second - part.c_str());
      out += part.substr(0, firstLength);
      out += lowerCased(part.substr(firstLength));
    }
    if (end < word.size()) out += '-';
    start = end + 1;
  }
  return out;
}

// Removes the trademark signs before normalising, since a sign standing alone leaves a double
// space or an empty text behind. Only words of two or more characters that equal their own upper
// case are recased; mixed-case words keep the spelling on the label.
std::string cleanName(const std::string& text) {
  std::string out = text;
  for (const char* mark : {"™", "®", "©"}) {
    const std::string m(mark);
    for (std::size_t at = out.find(m); at != std::string::npos; at = out.find(m, at)) {
      out.erase(at, m.size());
    }
  }
  out = normalize(out);
  if (out.empty()) return out;
  std::string joined;
  for (const std::string& word : words(out)) {
    if (!joined.empty()) joined += ' ';
    joined += characterCount(word) >= 2 && unicodeUpper(word) == word ? titleCase(word) : word;
  }
  return joined;
}

std::optional<Found> findName(const std::vector<OcrLine>& lines,
                              const std::optional<Found>& barcode) {
  // These point into the caller's lines, which must stay unchanged while the candidates are in
  // use.
  std::vector<const OcrLine*> candidates;
  for (const OcrLine& line : lines) {
    const std::string& text = line.text;
    if (characterCount(text) < 2 || isNoiseLine(text)) continue;
    if (std::regex_search(text, numberThenMarker()) ||
        std::regex_search(text, markerThenNumber())) {
      continue;
    }
    if (barcode && text.find(barcode->value) != std::string::npos) continue;
    if (text.find_first_not_of("0123456789., \t") == std::string::npos) continue;
    if (isPackOnlyLine(text)) continue;
    candidates.push_back(&line);
  }
  if (candidates.empty()) return std::nullopt;
  // Equal areas keep line order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const OcrLine* a, const OcrLine* b) { return a->area() > b->area(); });
  const OcrLine& main = *candidates.front();
  std::string name = cleanName(main.text);

  if (candidates.size() >= 2) {
    // The boxes carry no image size, so the farthest right edge among all lines, noise included,
    // serves as the width for judging alignment.
    double rightmost = 0;
    for (const OcrLine& line : lines) rightmost = std::max(rightmost, line.box.left + line.box.width);
    const double mainTop = main.box.top;
    const double mainBottom = main.box.top + main.box.height;
    const double mainCentre = main.box.left + main.box.width / 2;
    const OcrLine* partner = nullptr;
    for (std::size_t i = 1; i < candidates.size() && !partner; ++i) {
      const OcrLine& other = *candidates[i];
      // The vertical distance between the facing edges, negative when the boxes overlap. A main
      // line from 100 to 140 and another starting at 150 are 10 apart.
      const double gap = other.box.top > mainTop ? other.box.top - mainBottom
                                                 : mainTop - (other.box.top + other.box.height);
      const double centre = other.box.left + other.box.width / 2;
      // A second line joins the name when it has at least a quarter of the main area, lies within
      // 2.5 of its own heights and is roughly centred with the main line: with a width of 1000,
      // the centres may differ by 400. Candidates run from large to small, so the largest that
      // fits is taken.
      if (other.area() >= 0.25 * main.area() && gap <= 2.5 * other.box.height &&
          std::abs(centre - mainCentre) <= 0.4 * rightmost) {
        partner = &other;
      }
    }
    if (partner) {
      const std::string partnerName = cleanName(partner->text);
      if (!partnerName.empty()) {
        // Joined in reading order, top line first, whichever of the two is larger.
        name = partner->box.top < mainTop ? cleanName(partnerName + " " + name)
                                          : cleanName(name + " " + partnerName);
      }
    }
  }
  if (name.empty()) return std::nullopt;
  // Measured against the second largest candidate, even when that one was joined to the name:
  // areas of 8000 and 4000 give high, 8000 and 5000 give medium.
  const bool clearlyLargest =
      candidates.size() == 1 || main.area() >= 2 * candidates[1]->area();
  return Found{name, clearlyLargest ? LabelConfidence::high : LabelConfidence::medium};
}

}  // namespace

// Weights alternate between 1 and 3 so that the last digit, the check digit, has weight 1; the
// starting weight therefore depends on the length. For 96385074 the sum is 27+6+9+8+15+0+21+4 =
// 90, a multiple of 10, so it is valid.
bool LabelFieldParser::isGtin(const std::string& digits) {
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit)) return false;
  int firstWeight = 0;
  if (digits.size() == 13) {
    firstWeight = 1;
  } else if (digits.size() == 8 || digits.size() == 12) {
    firstWeight = 3;
  } else {
    return false;
  }
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int weight = i % 2 == 0 ? firstWeight : 4 - firstWeight;
    sum += weight * (digits[i] - '0');
  }
  return sum % 10 == 0;
}

LabelSuggestions LabelFieldParser::parse(const std::vector<LabelTextBox>& boxes) {
  std::vector<OcrLine> lines;
  for (const LabelTextBox& box : boxes) {
    std::string text = normalize(box.text);
    if (!text.empty()) lines.push_back(OcrLine{std::move(text), box});
  }
  LabelSuggestions result;
  if (lines.empty()) return result;

  const std::optional<Found> barcode = findBarcode(lines);
  const std::optional<std::string> pack = findPack(lines);
  const std::optional<Found> price = findPrice(lines, pack);
  std::optional<Found> name = findName(lines, barcode);
  // Adds the size to a name that lacks it: "Milk" with the pack "500ml" becomes "Milk 500ml". Case
  // is ignored because cleanName turns "1.5L" into "1.5l", while the pack keeps its capital L.
  if (name && pack && lowerCased(name->value).find(lowerCased(*pack)) == std::string::npos) {
    name->value += " " + *pack;
  }
  if (name) {
    result.name = name->value;
    result.nameConfidence = name->confidence;
  }
  if (price) {
    result.price = price->value;
    result.priceConfidence = price->confidence;
  }
  if (barcode) {
    result.barcode = barcode->value;
    result.barcodeConfidence = barcode->confidence;
  }
  result.pack = pack;
  return result;
}

}  // namespace morvane
