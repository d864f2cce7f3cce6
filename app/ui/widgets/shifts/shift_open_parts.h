// The bars above and below the opening count: back, title, business and the currency in use; and
// the amount counted with the button that opens the shift.
#ifndef MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_OPEN_PARTS_H_
#define MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_OPEN_PARTS_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

namespace morvane {

class ShiftOpenTopBar : public Gtk::Box {
 public:
  explicit ShiftOpenTopBar(std::function<void()> onBack);
  // Back is refused while the opening is sent; the chip shows only a currency in use.
  void render(const std::string& business, bool showBusiness, bool busy,
              const std::optional<std::string>& currency);

 private:
  Gtk::Button back_;
  Gtk::Label title_{"Open shift"};
  Gtk::Label subtitle_;
  Gtk::Label currencyChip_;
};

class ShiftOpenFooter : public Gtk::Box {
 public:
  struct View {
    std::string caption;
    std::string amount;
    std::string detail;
    bool low = false;      // a short window keeps the amount alone, and says the rest aloud
    bool stacked = false;  // a narrow window with large text puts the button below
    bool enabled = false;
    bool busy = false;
  };
  explicit ShiftOpenFooter(std::function<void()> onSubmit);
  void render(const View& view);

 private:
  Gtk::Box text_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label caption_;
  Gtk::Label amount_;
  Gtk::Label detail_;
  Gtk::Button submit_;
  Gtk::Stack submitContent_;
  Gtk::Spinner submitSpinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_OPEN_PARTS_H_
