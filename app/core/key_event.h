// One hardware key event as the app's key handlers see it, apart from the toolkit that reported
// it.
#ifndef MORVANE_APP_CORE_KEY_EVENT_H_
#define MORVANE_APP_CORE_KEY_EVENT_H_

#include <string>

namespace morvane {

struct KeyEvent {
  enum class Kind { down, repeat, up };
  // The keys the handlers tell apart by their name rather than their character.
  enum class Key { other, enter, numpadEnter, backspace, del };

  Kind kind = Kind::down;
  Key key = Key::other;
  std::string character;  // UTF-8; empty for keys without one and for key-up events
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_KEY_EVENT_H_
