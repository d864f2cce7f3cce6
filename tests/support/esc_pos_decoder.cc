/*
 * Turns printer bytes into tokens in one pass and gives tests small helpers to compare them.
 * decodeEscPos() gathers printable bytes into a pending text, closes it at a line feed or a
 * command, and tries the fixed commands before the two that carry an argument. printedLines()
 * filters its result, while row() builds the expected text of a line.
 */
#include "tests/support/esc_pos_decoder.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace morvane::testing {

namespace {

// Fixed-length commands by their first bytes.
const std::map<PrintBytes, std::string>& fixedCommands() {
  // No command here is the beginning of another, so at most one can match and the map's order does
  // not matter.
  static const std::map<PrintBytes, std::string> commands{
      {{0x1B, 0x40}, "[INIT]"},
      {{0x1B, 0x61, 0x00}, "[ALIGN LEFT]"},
      {{0x1B, 0x61, 0x01}, "[ALIGN CENTER]"},
      {{0x1B, 0x61, 0x02}, "[ALIGN RIGHT]"},
      {{0x1B, 0x45, 0x01}, "[BOLD ON]"},
      {{0x1B, 0x45, 0x00}, "[BOLD OFF]"},
      {{0x1D, 0x21, 0x00}, "[SIZE NORMAL]"},
      {{0x1D, 0x21, 0x01}, "[SIZE DOUBLE HEIGHT]"},
      {{0x1D, 0x21, 0x10}, "[SIZE DOUBLE WIDTH]"},
      {{0x1D, 0x21, 0x11}, "[SIZE DOUBLE]"},
      {{0x1D, 0x56, 0x01}, "[CUT PARTIAL]"},
      {{0x1B, 0x70, 0x00, 0x19, 0xFA}, "[DRAWER]"},
      {{0x1D, 0x68, 0x50}, "[BARCODE HEIGHT 80]"},
      {{0x1D, 0x77, 0x02}, "[BARCODE WIDTH 2]"},
  };
  return commands;
}

// Latin-1 values equal Unicode code points, so a high byte becomes two UTF-8 bytes: 0xE9 gives
// 0xC3 0xA9.
void appendLatin1(std::string& out, std::uint8_t byte) {
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else {
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
}

}  // namespace

std::vector<std::string> decodeEscPos(const PrintBytes& bytes) {
  std::vector<std::string> tokens;
  std::string text;
  bool inText = false;
  auto flushUnterminated = [&] {
    if (inText) tokens.push_back(text + "~");
    text.clear();
    inText = false;
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t byte = bytes[i];
    if (byte == 0x0A) {
      // Pushed even when empty, so a blank line shows up as an empty token.
      tokens.push_back(text);
      text.clear();
      inText = false;
      ++i;
      continue;
    }
    if (byte != 0x1B && byte != 0x1D) {
      if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
        throw std::runtime_error(fmt::format("control byte {:02X} at offset {}", byte, i));
      }
      appendLatin1(text, byte);
      inText = true;
      ++i;
      continue;
    }
    flushUnterminated();
    bool matched = false;
    for (const auto& [command, name] : fixedCommands()) {
      // The length check comes first, so a command cut short at the end of the stream is not
      // compared past it.
      if (i + command.size() <= bytes.size() &&
          std::equal(command.begin(), command.end(), bytes.begin() + static_cast<long>(i))) {
        tokens.push_back(name);
        i += command.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (byte == 0x1B && i + 2 < bytes.size() && bytes[i + 1] == 0x64) {
      tokens.push_back(fmt::format("[FEED {}]", bytes[i + 2]));
      i += 3;
      continue;
    }
    if (byte == 0x1D && i + 3 < bytes.size() && bytes[i + 1] == 0x6B && bytes[i + 2] == 0x49) {
      const std::size_t length = bytes[i + 3];
      if (i + 4 + length > bytes.size()) {
        throw std::runtime_error(fmt::format("barcode at offset {} runs past the end", i));
      }
      // The data starts after four header bytes: with i at 10 and a length of 5 it covers offsets
      // 14 to 18, and i moves to 19.
      tokens.push_back("[BARCODE " +
                       std::string(bytes.begin() + static_cast<long>(i) + 4,
                                   bytes.begin() + static_cast<long>(i + 4 + length)) +
                       "]");
      i += 4 + length;
      continue;
    }
    throw std::runtime_error(fmt::format("unknown command {:02X} at offset {}", byte, i));
  }
  flushUnterminated();
  return tokens;
}

std::vector<std::string> printedLines(const PrintBytes& bytes) {
  std::vector<std::string> lines;
  for (auto& token : decodeEscPos(bytes)) {
    // Empty tokens are blank lines and stay; the check also keeps front() off an empty string.
    if (token.empty() || token.front() != '[') lines.push_back(std::move(token));
  }
  return lines;
}

std::string row(const std::string& left, const std::string& right) {
  auto characters = [](const std::string& text) {
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so a two-byte letter counts
    // once: Café is 4 characters in 5 bytes, and beside 2.50 it gets 40 spaces.
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  const long spaces = 48 - characters(left) - characters(right);
  return left + std::string(spaces > 0 ? static_cast<std::size_t>(spaces) : 0, ' ') + right;
}

bool hasToken(const std::vector<std::string>& tokens, const std::string& token) {
  return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

bool anyStartsWith(const std::vector<std::string>& tokens, const std::string& prefix) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

}  // namespace morvane::testing
