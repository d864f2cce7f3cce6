// What an assistive tool reads of a widget that is gone.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_DEFUNCT_STATES_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_DEFUNCT_STATES_H_

namespace morvane {

// GTK's accessible objects of labels, entries, buttons, expanders, check menu items and windows
// (and of their kinds) answer no state set at all once their widget is destroyed, where ATK
// promises a set and every other accessible answers one holding "defunct". The object can outlive
// its widget: the accessibility bridge holds an object it announced before listing it for some
// seconds, and while no assistive tool listens it stops hearing that widgets go, so the object
// stays on the list it answers from. The next tool to read that list (a screen reader started
// again, a test or script that reads once and leaves) makes the bridge test and release the
// missing set, two GLib criticals per object. From here on these objects answer "defunct" too.
// Run once, after GTK is initialised and before any screen is built; again does nothing.
void answerDefunctStates();

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_DEFUNCT_STATES_H_
