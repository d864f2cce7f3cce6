// One appointment of the schedule as a row: its time and length, the customer with the status,
// the service and the staff member. A tap hands the appointment map on: the one drawn on the card.
//
// Names (by the appointment's id): "appointment-card-<id>", "appointment-time-<id>",
// "appointment-duration-<id>", "appointment-customer-<id>", "appointment-status-<id>",
// "appointment-service-<id>", "appointment-staff-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_APPOINTMENT_CARD_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_APPOINTMENT_CARD_H_

#include <gtkmm.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace morvane {

class AppointmentCard : public Gtk::Button {
 public:
  AppointmentCard(nlohmann::json appointment, std::function<void(const nlohmann::json&)> onTap);

  const nlohmann::json& appointment() const { return appointment_; }
  // Draws `appointment` (the same one, read again) on this card where it stands.
  void update(nlohmann::json appointment);

 private:
  void build();

  nlohmann::json appointment_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_APPOINTMENT_CARD_H_
