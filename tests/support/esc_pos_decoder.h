// Reads a captured ESC/POS byte stream back as tokens a test can compare: each command the
// terminal sends becomes a bracketed name ("[INIT]", "[ALIGN CENTER]", "[BARCODE {B42]"), each
// line of text the text itself (Latin-1 shown as UTF-8, the line feed dropped), and text cut off
// by a command before its line end the text followed by "~".
//
// A byte the terminal never sends (a control byte outside the known commands, an unknown command)
// throws std::runtime_error naming its offset: a stray command inside text fails the test.
#ifndef MORVANE_TESTS_SUPPORT_ESC_POS_DECODER_H_
#define MORVANE_TESTS_SUPPORT_ESC_POS_DECODER_H_

#include <string>
#include <vector>

#include "app/printing/print_bytes.h"

namespace morvane::testing {

std::vector<std::string> decodeEscPos(const PrintBytes& bytes);

// Only the text lines, in order.
std::vector<std::string> printedLines(const PrintBytes& bytes);

// A two-cell row as the builder lays it out on 48 columns: `right` ends at the last column
// (lengths in characters of the basic plane, as the printer counts them).
std::string row(const std::string& left, const std::string& right);

bool hasToken(const std::vector<std::string>& tokens, const std::string& token);
bool anyStartsWith(const std::vector<std::string>& tokens, const std::string& prefix);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_ESC_POS_DECODER_H_
