#include "app/services/scanning/scanner_input_service.h"

#include <utility>

namespace morvane {

namespace {

// Characters beyond the basic plane take two UTF-16 units.
std::size_t utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (unsigned char ch : utf8) {
    if ((ch & 0xC0) != 0x80) units += ch >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

ScannerInputService::ScannerInputService(std::function<void(const std::string&)> onScan,
                                         std::function<bool()> canCapture, Clock& clock)
    : onScan_(std::move(onScan)), canCapture_(std::move(canCapture)), clock_(clock) {}

bool ScannerInputService::handleEvent(const KeyEvent& event) {
  // A held-down key is a person, not a scanner; it neither extends nor ends a burst.
  if (disposed_ || event.kind == KeyEvent::Kind::repeat) return false;
  if (!canCapture_()) {
    drop();
    return false;
  }
  if (event.key == KeyEvent::Key::enter || event.key == KeyEvent::Key::numpadEnter ||
      event.character == "\r" || event.character == "\n") {
    return finish();
  }
  // Control characters (Tab, Backspace, Escape) inside a burst are skipped without breaking it.
  if (event.kind == KeyEvent::Kind::up || event.character.empty() ||
      static_cast<unsigned char>(event.character.front()) < 32) {
    return false;
  }
  gapTimer_ = Timer::once(clock_, kMaxKeyGap, [this] { drop(); });
  const std::size_t length = utf16Length(event.character);
  if (bufferLength_ + length <= kMaxLength) {
    buffer_ += event.character;
    bufferLength_ += length;
  } else {
    drop();  // the overflowing character goes with the rest
  }
  return false;
}

void ScannerInputService::dispose() {
  disposed_ = true;
  drop();
}

bool ScannerInputService::finish() {
  gapTimer_.stop();
  const std::string code = std::exchange(buffer_, {});
  const std::size_t length = std::exchange(bufferLength_, 0);
  if (length < kMinLength || length > kMaxLength) return false;
  onScan_(code);
  return true;
}

void ScannerInputService::drop() {
  gapTimer_.stop();
  buffer_.clear();
  bufferLength_ = 0;
}

}  // namespace morvane
