// The service note: what staff record about a service they gave, as a text, one photo (camera or
// gallery) and an optional follow-up day. Saving stores one row for the sync to send; the sheet
// never talks to the server. A photo stays on the terminal under "service_notes/" in the
// documents directory, as a JPEG of at most 1200 by 1200.
//
// Names: "service-note-sheet", "note-save", "note-saving", "note-text", "note-text-hint",
// "note-photo-remove", "note-camera", "note-gallery", "note-no-camera", "note-photo",
// "note-follow-up" (its text "note-follow-up-text"), "note-follow-up-clear".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_NOTE_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_NOTE_SHEET_H_

#include <gtkmm.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/services/platform/image_picker.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/date_picker.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {

// Photos of service notes, under the documents directory.
inline constexpr const char* kServiceNotePhotoFolder = "service_notes";
inline constexpr int kServiceNotePhotoQuality = 85;
inline constexpr int kServiceNotePhotoMaxSide = 1200;

class ServiceNoteSheet : public Gtk::Box {
 public:
  static constexpr double kHeight = 0.75;
  static constexpr const char* kSaved = "saved";
  static constexpr int kFollowUpDefaultDays = 14;
  static constexpr int kFollowUpMaxDays = 365;

  ServiceNoteSheet(ScreenContext context, std::string appointmentId,
                   std::optional<std::string> entityId, std::optional<std::string> staffName);

  const std::optional<std::string>& photoPath() const { return photoPath_; }
  const std::optional<CalendarDay>& followUp() const { return followUp_; }

 private:
  Gtk::Widget& header();
  Gtk::Widget& photoArea();
  Gtk::Widget& followUpRow();
  void showPhoto();
  void showFollowUp();
  void setSaving(bool saving);
  void save();
  CalendarDay today() const;
  static Task<void> pickPhoto(ServiceNoteSheet* self, AliveGuard alive, ImageSource source);
  static Task<void> pickFollowUp(ServiceNoteSheet* self, AliveGuard alive);
  static Task<void> store(ServiceNoteSheet* self, AliveGuard alive, Task<void> saving);

  ScreenContext context_;
  std::string appointmentId_;
  std::optional<std::string> entityId_;
  std::optional<std::string> staffName_;
  std::optional<std::string> photoPath_;
  std::optional<CalendarDay> followUp_;
  bool saving_ = false;
  // Optional parts sit in stacks and revealers, so that showing the sheet shows only what is due.
  Gtk::Stack saveArea_;
  Gtk::Button save_;
  Gtk::Spinner saving_spinner_;
  Gtk::TextView text_;
  Gtk::Label hint_;
  OptionalSlot removePhotoArea_;
  Gtk::Button removePhoto_;
  Gtk::Stack photo_;
  Gtk::Image image_;
  Gtk::Label followUpText_;
  OptionalSlot clearFollowUpArea_;
  Gtk::Button clearFollowUp_;
};

// Shows the sheet over the screen holding `anchor`; true once a note was saved.
Task<bool> showServiceNoteSheet(Gtk::Widget& anchor, ScreenContext context,
                                std::string appointmentId, std::optional<std::string> entityId,
                                std::optional<std::string> staffName);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_NOTE_SHEET_H_
