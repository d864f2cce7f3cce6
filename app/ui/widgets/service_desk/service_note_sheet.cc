/*
 * Lets the user write a note on an appointment, with an optional photo and follow-up date, and
 * tells the caller whether the sheet closed on a save. The text buffer, photoPath_ and followUp_
 * hold what was entered; showPhoto() and showFollowUp() redraw from the last two after each
 * change. save() gathers them into one row and starts the storing, and store() waits for it and
 * closes the sheet with kSaved. The waiting steps are coroutines that take the sheet as `self`
 * with an AliveGuard, since it may be closed meanwhile: after a wait the guard is asked before
 * `self` is used.
 */
#include "app/ui/widgets/service_desk/service_note_sheet.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/core/documents_dir.h"
#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/service_desk/desk_outbox.h"
#include "app/services/platform/photo_encoding.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/utils/text.h"
#include "app/utils/uuid.h"
#include "database/tables/service_notes.h"

namespace morvane {
namespace {

// An empty result equals no string, so a sheet closed without a result gives false. False does not
// prove that nothing was stored: if the sheet is closed while a save is running, store() ends
// without handing over kSaved, yet the row may still be written.
Task<bool> savedWhenClosed(Task<std::optional<std::string>> shown) {
  const std::optional<std::string> result = co_await std::move(shown);
  co_return result == ServiceNoteSheet::kSaved;
}

Gtk::Label* caption(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("desk-caption");
  return label;
}

// Keeps the picked picture as "service_note_<ms>.jpg" under the note folder: moved when it already
// fits 1200 by 1200, written again at that size when it does not (a picker may hand over the
// picture as it came). A name taken already (two photos in one millisecond) moves on by one
// millisecond, so no photo replaces another. Blocking: runs on a worker.
std::string keepNotePhoto(const std::filesystem::path& folder, const std::string& picked,
                          std::int64_t millis) {
  const std::filesystem::path dir = privateFolder(folder);
  std::filesystem::path target;
  do {
    // With millis at 1000 and that name taken, the next round tries service_note_1001.jpg.
    target = dir / ("service_note_" + std::to_string(millis++) + ".jpg");
  } while (std::filesystem::exists(target));
  const ImageSize size = imageSize(picked);
  std::error_code ignored;
  // A side of exactly the maximum still counts as fitting: 1200 by 900 is moved as it is, 1600 by
  // 1200 is written again. A width of 0 also goes to the rewriting branch instead of passing as
  // small.
  if (size.width > 0 && size.width <= kServiceNotePhotoMaxSide &&
      size.height <= kServiceNotePhotoMaxSide) {
    // A rename cannot cross file systems, and a picker's file may lie on another one, so a failed
    // rename falls back to copying. The copy has no error_code and throws when it fails, so no
    // path is returned for a photo that was not kept.
    std::filesystem::rename(picked, target, ignored);
    if (!ignored) return target.string();
    std::filesystem::copy_file(picked, target);
  } else {
    writeScaledJpeg(picked, target.string(), kServiceNotePhotoQuality, kServiceNotePhotoMaxSide,
                    kServiceNotePhotoMaxSide);
  }
  // Reached only after a copy or a rewrite, when the picked file is a leftover; failing to delete
  // it does not undo the photo already kept.
  std::filesystem::remove(picked, ignored);
  return target.string();
}

}  // namespace

Task<bool> showServiceNoteSheet(Gtk::Widget& anchor, ScreenContext context,
                                std::string appointmentId, std::optional<std::string> entityId,
                                std::optional<std::string> staffName) {
  auto* sheet = Gtk::make_managed<ServiceNoteSheet>(context, std::move(appointmentId),
                                                    std::move(entityId), std::move(staffName));
  return savedWhenClosed(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), *sheet,
                                   ServiceNoteSheet::kHeight, true, SheetHeight::share));
}

ServiceNoteSheet::ServiceNoteSheet(ScreenContext context, std::string appointmentId,
                                   std::optional<std::string> entityId,
                                   std::optional<std::string> staffName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      context_(context),
      appointmentId_(std::move(appointmentId)),
      entityId_(std::move(entityId)),
      staffName_(std::move(staffName)) {
  set_name("service-note-sheet");
  installServiceDeskStyle(*this);
  OverlayHost::leaveFieldsUnfocused(*this);  // the note field waits for a tap
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  pack_start(header(), Gtk::PACK_SHRINK);

  nameWidget(text_, "note-text", "Note");
  text_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  text_.set_left_margin(8);
  text_.set_top_margin(8);
  text_.get_style_context()->add_class("desk-note-text");
  hint_.set_name("note-text-hint");
  hint_.set_text("Notes about the service...");
  hint_.get_style_context()->add_class("desk-muted");
  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.set_margin_start(10);
  hint_.set_margin_top(8);
  // GTK 3's text view has no placeholder of its own, so a label laid over it stands in and is
  // hidden as soon as the buffer holds a character, even a space.
  text_.get_buffer()->signal_changed().connect(
      [this] { hint_.set_visible(text_.get_buffer()->size() == 0); });
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_size_request(-1, 130);  // six lines
  scroll->get_style_context()->add_class("desk-note-box");
  scroll->add(text_);
  auto* field = Gtk::make_managed<Gtk::Overlay>();
  field->add(*scroll);
  field->add_overlay(hint_);
  // Lets a tap on the hint reach the text view beneath it.
  field->set_overlay_pass_through(hint_, true);
  pack_start(*field, Gtk::PACK_SHRINK);

  pack_start(photoArea(), Gtk::PACK_SHRINK);
  pack_start(followUpRow(), Gtk::PACK_SHRINK);
  // Must come before the two calls below: a stack switches only to a visible child, and these
  // calls then choose the pages that match a sheet with no photo and no date.
  show_all_children();
  showPhoto();
  showFollowUp();
}

Gtk::Widget& ServiceNoteSheet::header() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const auto vertical = context_.container.read(authProvider)->state().vertical;
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class(AppTheme::accentClass(vertical.value_or("spa")));
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("Service Note");
  title->get_style_context()->add_class("desk-heading");
  row->pack_start(*title, Gtk::PACK_SHRINK);
  nameWidget(save_, "note-save", "Save");
  PressSettle::kind(save_, PressKind::Commits);
  save_.set_label("Save");
  save_.get_style_context()->add_class("filled");
  save_.signal_clicked().connect([this] { save(); });
  saving_spinner_.set_name("note-saving");
  // Button and spinner are two pages of one area, so setSaving() swaps them in place and the
  // button cannot be pressed while the spinner shows.
  saveArea_.add(save_, "save");
  saveArea_.add(saving_spinner_, "saving");
  row->pack_end(saveArea_, Gtk::PACK_SHRINK);
  return *row;
}

Gtk::Widget& ServiceNoteSheet::photoArea() {
  auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  top->pack_start(*caption("PHOTO"), Gtk::PACK_SHRINK);
  nameWidget(removePhoto_, "note-photo-remove", "Remove photo");
  removePhoto_.get_style_context()->add_class("icon");
  removePhoto_.get_style_context()->add_class("desk-cancelled");
  removePhoto_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  // Only the path is forgotten: the file stays where it was written.
  removePhoto_.signal_clicked().connect([this] {
    photoPath_.reset();
    showPhoto();
  });
  removePhotoArea_.hold(removePhoto_);
  top->pack_end(removePhotoArea_, Gtk::PACK_SHRINK);
  area->pack_start(*top, Gtk::PACK_SHRINK);

  auto picker = context_.container.read(imagePickerProvider);
  const auto vertical = context_.container.read(authProvider)->state().vertical;
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_homogeneous(true);
  // This helper borrows the locals by reference and is used only during this call. The click
  // handler inside outlives it, so it copies `from` and makes its guard at the moment of the
  // click.
  auto source = [&](const char* name, const char* label, const char* icon,
                    ImageSource from) -> Gtk::Button& {
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    nameWidget(*button, name, label);
    button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    button->set_always_show_image(true);
    button->get_style_context()->add_class("desk-action");
    button->get_style_context()->add_class("outlined-accent");
    button->get_style_context()->add_class(AppTheme::accentClass(vertical.value_or("spa")));
    button->signal_clicked().connect(
        [this, from] { spawn(pickPhoto(this, AliveGuard(*this), from), "note photo"); });
    buttons->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    return *button;
  };
  // The camera is always offered beside the gallery, as on every photo path; a terminal whose
  // platform has none keeps it greyed and says so under it.
  Gtk::Button& camera =
      source("note-camera", "Camera", "camera-photo-symbolic", ImageSource::camera);
  camera.set_sensitive(picker->hasCamera());
  source("note-gallery", "Gallery", "insert-image-symbolic", ImageSource::gallery);
  auto* choose = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  choose->pack_start(*buttons, Gtk::PACK_SHRINK);
  if (!picker->hasCamera()) {
    auto* none = Gtk::make_managed<Gtk::Label>(ImagePicker::kNoCamera);
    none->set_name("note-no-camera");
    none->set_xalign(0);
    none->get_style_context()->add_class("desk-muted");
    none->get_style_context()->add_class("desk-small");
    choose->pack_start(*none, Gtk::PACK_SHRINK);
  }
  image_.set_name("note-photo");
  image_.set_size_request(-1, 160);
  image_.set_halign(Gtk::ALIGN_START);
  // The sheet's height is fixed: the follow-up row sits right under the photo buttons, and moves
  // down to make room when a photo is chosen.
  photo_.set_vhomogeneous(false);
  photo_.add(*choose, "choose");
  photo_.add(image_, "photo");
  area->pack_start(photo_, Gtk::PACK_SHRINK);
  return *area;
}

Gtk::Widget& ServiceNoteSheet::followUpRow() {
  auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  area->pack_start(*caption("FOLLOW-UP"), Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* open = Gtk::make_managed<Gtk::Button>();
  nameWidget(*open, "note-follow-up", "Follow-up date");
  open->get_style_context()->add_class("desk-search");
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
  inside->pack_start(*icon, Gtk::PACK_SHRINK);
  followUpText_.set_name("note-follow-up-text");
  followUpText_.set_xalign(0);
  inside->pack_start(followUpText_, Gtk::PACK_EXPAND_WIDGET);
  open->add(*inside);
  open->signal_clicked().connect(
      [this] { spawn(pickFollowUp(this, AliveGuard(*this)), "follow-up date"); });
  row->pack_start(*open, Gtk::PACK_EXPAND_WIDGET);
  nameWidget(clearFollowUp_, "note-follow-up-clear", "Clear follow-up date");
  clearFollowUp_.get_style_context()->add_class("icon");
  clearFollowUp_.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
  clearFollowUp_.signal_clicked().connect([this] {
    followUp_.reset();
    showFollowUp();
  });
  clearFollowUpArea_.hold(clearFollowUp_);
  row->pack_start(clearFollowUpArea_, Gtk::PACK_SHRINK);
  area->pack_start(*row, Gtk::PACK_SHRINK);
  return *area;
}

// Draws from photoPath_ alone, so callers change the path first and then call this. The remove
// button is revealed exactly when there is a path.
void ServiceNoteSheet::showPhoto() {
  removePhotoArea_.reveal(photoPath_.has_value());
  if (!photoPath_) {
    photo_.set_visible_child("choose");
    return;
  }
  photo_.set_visible_child("photo");
}

void ServiceNoteSheet::showFollowUp() {
  auto style = followUpText_.get_style_context();
  clearFollowUpArea_.reveal(followUp_.has_value());
  if (!followUp_) {
    followUpText_.set_text("Set follow-up date (optional)");
    style->add_class("desk-muted");
    return;
  }
  style->remove_class("desk-muted");
  followUpText_.set_text(followUp_->dayMonthYear());
}

// Keeps the flag that save() checks and the visible page together; set one without the other and a
// second save could start, or be refused with the button showing.
void ServiceNoteSheet::setSaving(bool saving) {
  saving_ = saving;
  saveArea_.set_visible_child(saving ? "saving" : "save");
  if (saving) {
    saving_spinner_.start();
  } else {
    saving_spinner_.stop();
  }
}

CalendarDay ServiceNoteSheet::today() const {
  return CalendarDay::of(DateTime::fromTimePoint(context_.container.read(clockProvider)->now()));
}

void ServiceNoteSheet::save() {
  // Each run makes a fresh UUID, so a second run during the first would store the note twice.
  if (saving_) return;
  const std::string body = trimmedText(text_.get_buffer()->get_text().raw());
  // Either text or a photo is enough, and a photo alone is stored with an empty body. A follow-up
  // date by itself is not.
  if (body.empty() && !photoPath_) {
    showToast(*this, "Add a note or photo before saving", ToastKind::warning);
    return;
  }
  setSaving(true);
  const AuthState& auth = context_.container.read(authProvider)->state();
  ServiceNotesCompanion::InsertOptions options;
  options.appointmentId = appointmentId_;
  if (entityId_) options.entityId = *entityId_;
  if (auth.userId) options.staffId = *auth.userId;
  // A name given to the sheet wins over the signed-in user's, while staffId is taken from the
  // signed-in user in either case. With neither name the field stays unset.
  if (staffName_) {
    options.staffName = *staffName_;
  } else if (auth.userName) {
    options.staffName = *auth.userName;
  }
  if (photoPath_) {
    options.photoPath = *photoPath_;
    options.photoMimeType = std::string("image/jpeg");
  }
  // The picked day is stored as a moment, the start of that day in local time.
  if (followUp_) options.followUpDate = followUp_->localMidnight();
  const DateTime now = DateTime::fromTimePoint(context_.container.read(clockProvider)->now());
  ServiceNotesCompanion note = ServiceNotesCompanion::insert(
      newUuidV4(), auth.businessId.value_or(""), body, now, std::move(options));
  spawn(store(this, AliveGuard(*this), saveServiceNote(context_.container, std::move(note))),
        "service note");
}

// The row is stored even when the sheet has gone meanwhile; only the message needs the sheet.
Task<void> ServiceNoteSheet::store(ServiceNoteSheet* self, AliveGuard alive, Task<void> saving) {
  // The failure is carried out of the handler so that one guard check below serves both outcomes.
  std::exception_ptr failure;
  try {
    co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  // Brings the Save button back before the outcome is told. After a failure the sheet stays open
  // with its text, photo and date, so the user can press Save again.
  self->setSaving(false);
  if (failure) {
    showToast(*self, "Failed to save note: " + errorText(failure), ToastKind::error);
    co_return;
  }
  // The toast is raised from the sheet, so it comes before the sheet is closed. The kSaved result
  // is what savedWhenClosed() turns into true.
  showToast(*self, "Note saved — will sync when online", ToastKind::success);
  closeModal(*self, std::string(kSaved));
}

Task<void> ServiceNoteSheet::pickPhoto(ServiceNoteSheet* self, AliveGuard alive,
                                       ImageSource source) {
  // What is needed from the container is read before the first wait, while `self` is sure to
  // exist.
  auto picker = self->context_.container.read(imagePickerProvider);
  auto documents = self->context_.container.read(documentsDirProvider);
  const auto now = self->context_.container.read(clockProvider)->now();
  // Taken when the button is pressed, so the file name tells when picking began and not when the
  // picture was made or chosen.
  const std::int64_t millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::optional<std::string> kept;
  bool failed = false;
  try {
    ImagePickRequest request;
    request.source = source;
    request.quality = kServiceNotePhotoQuality;
    request.maxWidth = kServiceNotePhotoMaxSide;
    request.maxHeight = kServiceNotePhotoMaxSide;
    auto pick = picker->pick(request);
    const ImagePickResult picked = co_await std::move(pick);
    // Only an unavailable source or an exception counts as a failure. Any other result without a
    // picture leaves `kept` empty and ends quietly below, with an earlier choice untouched.
    if (picked.kind == ImagePickResult::Kind::unavailable) failed = true;
    // If the sheet has gone by now, the picture is not brought into the note folder, as no note
    // would refer to it.
    if (picked.kind == ImagePickResult::Kind::picked && alive.alive()) {
      const std::filesystem::path folder = documents->path() / kServiceNotePhotoFolder;
      const std::string from = picked.path;
      // The worker gets copies of folder, path and time, so it depends on neither the sheet nor
      // this frame.
      auto job = background([folder, from, millis] { return keepNotePhoto(folder, from, millis); });
      kept = co_await std::move(job);
    }
  } catch (...) {
    failed = true;
  }
  if (!alive.alive()) co_return;
  if (failed) {
    showToast(*self, "Could not capture photo", ToastKind::error);
    co_return;
  }
  if (!kept) co_return;
  // The preview is decoded off the main loop; the sheet shows it once it is there.
  const std::string path = *kept;
  // A width of -1 leaves only the height of 160 to bind, with the proportions kept: 1200 by 800
  // becomes 240 by 160.
  auto decode = background([path] { return Gdk::Pixbuf::create_from_file(path, -1, 160, true); });
  Glib::RefPtr<Gdk::Pixbuf> preview;
  try {
    // A picture that cannot be decoded costs only the preview: the path is still set below and
    // goes into the note.
    preview = co_await std::move(decode);
  } catch (...) {
  }
  if (!alive.alive()) co_return;
  // From here on save() includes the photo. The path is set after the decoding attempt, so the
  // sheet does not turn to the photo page while the preview is still being made.
  self->photoPath_ = path;
  if (preview) self->image_.set(preview);
  self->showPhoto();
}

Task<void> ServiceNoteSheet::pickFollowUp(ServiceNoteSheet* self, AliveGuard alive) {
  const CalendarDay first = self->today();
  // Opens on the date already chosen, or else kFollowUpDefaultDays from today. The range handed to
  // the picker runs from today to kFollowUpMaxDays later, so a past day is not on offer.
  const CalendarDay initial = self->followUp_.value_or(first.plusDays(kFollowUpDefaultDays));
  auto shown = pickDate(*self, "Follow-up date", first, first.plusDays(kFollowUpMaxDays), initial);
  const std::optional<CalendarDay> day = co_await std::move(shown);
  // Leaving the picker without a day keeps the earlier date; removing it is the clear button's
  // job.
  if (!alive.alive() || !day) co_return;
  self->followUp_ = *day;
  self->showFollowUp();
}

}  // namespace morvane
