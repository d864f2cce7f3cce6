// Route "/inventory/waste": stock that was thrown away is written off where it was found.
// Ingredient waste is a local stock movement at once (the ingredient's effective stock drops
// straight away) and goes to the server with the next sync. Product waste is found by a scan and
// queued in the stock outbox, with the signed id of its photo when the photo reached the server; a
// photo that did not stays on this tablet and the screen says so.
#ifndef MORVANE_APP_UI_SCREENS_STOCK_WASTE_ENTRY_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_STOCK_WASTE_ENTRY_SCREEN_H_

#include <gtkmm.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/stock/waste_entry_parts.h"
#include "database/tables/ingredients.h"
#include "database/tables/products.h"

namespace morvane {

class MaterialService;
class ScannerInputListener;
class StockModule;
enum class ToastKind;
template <typename T>
class WatchedQuery;
template <typename T>
class DerivedValue;

class WasteEntryScreen : public Gtk::Box {
 public:
  static constexpr std::array<const char*, 6> kReasons = {
      "Spoilage", "Spillage", "Expired", "Preparation error", "Damaged", "Other"};
  static constexpr const char* kNoIngredients = "No ingredients have synced to this tablet yet.";
  static constexpr const char* kPickIngredient = "Pick an ingredient first.";
  static constexpr const char* kPickProduct = "Pick a product first.";
  static constexpr const char* kBadQuantity = "Enter a quantity greater than zero.";
  static constexpr const char* kPhotoNone =
      "The photo uploads while online and rides the queued entry.";
  static constexpr const char* kPhotoUploading = "Uploading the photo…";
  static constexpr const char* kPhotoUploaded =
      "Uplinked — the entry queues with the photo attached.";
  // Said instead of "Uplinked" while the upload runs and when it failed: a photo the server does
  // not hold must not read as sent.
  static constexpr const char* kPhotoLocal =
      "The photo could not be uploaded; it stays on this tablet and the entry goes without it.";

  // What the photo of a product waste has come to.
  enum class PhotoState { none, uploading, uploaded, local };

  // The units offered for an ingredient: those of its dimension that convert to its base unit, in
  // plain text order, with `selected` first when it is not among them.
  static std::vector<std::string> unitOptions(const Ingredient& ingredient,
                                              const std::string& selected);
  // A quantity typed by the operator; nothing unless it is a finite number above 0.
  static std::optional<double> positiveQuantity(const std::string& text);
  // Why `quantity` of `unit` is more than one entry can write off (a tonne, 1,000 litres, 100,000
  // pieces, or 100,000 of a unit that names no dimension), or nothing. A wedge scan typed into the
  // quantity field reads as a number too.
  static std::optional<std::string> pastCeiling(const std::string& unit, double quantity);
  // The same for pieces of a product: more than one line of a sale can hold (kMaxPieces) is no
  // waste of one entry either.
  static std::optional<std::string> productPastCeiling(double pieces);

  explicit WasteEntryScreen(ScreenContext context);

  // The state the screen shows (tests).
  const std::optional<Ingredient>& selectedIngredient() const { return ingredient_; }
  const std::optional<std::string>& selectedUnit() const { return unit_; }
  const std::string& reason() const { return reason_; }
  const std::optional<Product>& selectedProduct() const { return product_; }
  PhotoState photoState() const { return photoState_; }
  bool saving() const { return saving_; }
  const std::string& lastMessage() const { return lastMessage_; }
  int messageCount() const { return messageCount_; }
  // A code as the wedge scanner or the camera page hands it over.
  void handleScan(const std::string& code);

 private:
  void rebuild();
  void rebuildList();
  void buildIngredientForm(Gtk::Box& pane);
  void buildProductForm();
  Gtk::Widget& reasonChoice();
  Gtk::Widget& notesField();
  Gtk::Button& recordButton();
  void dropProduct();
  void updateQueued();
  void selectIngredient(const Ingredient& ingredient);
  void message(const std::string& text, ToastKind kind);
  // Whether the success of the last record is still on screen over the form it emptied.
  bool recordStillShown();
  std::vector<Ingredient> activeIngredients() const;
  double onHand(const Ingredient& ingredient) const;
  Task<void> scan(std::string code);
  Task<void> openCamera();
  Task<void> record();
  Task<void> recordIngredient();
  Task<void> recordProduct();
  Task<void> takePhoto();

  ScreenContext context_;
  std::shared_ptr<StockModule> module_;
  std::shared_ptr<MaterialService> materials_;
  std::shared_ptr<WatchedQuery<std::vector<Ingredient>>> ingredients_;
  std::shared_ptr<DerivedValue<std::unordered_map<std::string, double>>> stock_;
  std::shared_ptr<DerivedValue<int>> pendingWaste_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<ScannerInputListener> scanner_;
  AliveGuard guard_{*this};

  std::string quantityText_;
  std::string notesText_;
  std::optional<Ingredient> ingredient_;
  std::optional<std::string> unit_;
  std::string reason_ = kReasons[0];
  bool saving_ = false;
  std::optional<Product> product_;
  std::optional<std::string> photoFile_;
  std::optional<std::string> photoReference_;  // signed id, or "local:" and the file's path
  PhotoState photoState_ = PhotoState::none;
  std::string lastMessage_;
  int messageCount_ = 0;
  // The last message is the success of a record, which emptied the quantity.
  bool recordedShown_ = false;

  TopBar topBar_;
  WasteScanBar scanBar_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  WasteIngredientPanes panes_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_STOCK_WASTE_ENTRY_SCREEN_H_
