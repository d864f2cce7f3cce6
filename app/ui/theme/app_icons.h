// Icons the theme on the terminal does not carry (banknotes, a credit card, a shopping cart, a
// voucher ticket, a gift, a wallet, a phone with a tick, a bed, a QR code, a price tag for
// discounts, an empty shelf, a flame, a tick in a circle, two ticks, a gift card, a clock with a
// padlock, a party popper, an exclamation mark in a ring),
// drawn by the app and given to the icon theme under their own names, so an image asks for them
// like any other icon.
#ifndef MORVANE_APP_UI_THEME_APP_ICONS_H_
#define MORVANE_APP_UI_THEME_APP_ICONS_H_

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/utils/app_colors.h"

namespace morvane::AppIcons {

inline constexpr const char* kBanknotes = "morvane-banknotes-symbolic";
inline constexpr const char* kCreditCard = "morvane-credit-card-symbolic";
inline constexpr const char* kCart = "morvane-cart-symbolic";
inline constexpr const char* kTicket = "morvane-ticket-symbolic";
inline constexpr const char* kGift = "morvane-gift-symbolic";
inline constexpr const char* kWallet = "morvane-wallet-symbolic";
inline constexpr const char* kPhoneTick = "morvane-phone-tick-symbolic";
inline constexpr const char* kBed = "morvane-bed-symbolic";
inline constexpr const char* kQrCode = "morvane-qr-code-symbolic";
inline constexpr const char* kPriceTag = "morvane-price-tag-symbolic";
inline constexpr const char* kShelf = "morvane-shelf-symbolic";
inline constexpr const char* kFlame = "morvane-flame-symbolic";
inline constexpr const char* kTickCircle = "morvane-tick-circle-symbolic";
inline constexpr const char* kDoubleTick = "morvane-double-tick-symbolic";
inline constexpr const char* kGiftCard = "morvane-gift-card-symbolic";
inline constexpr const char* kClockLock = "morvane-clock-lock-symbolic";
inline constexpr const char* kCelebration = "morvane-celebration-symbolic";
// What could not be read at all, as against the theme's filled error disc of a check that failed.
inline constexpr const char* kErrorOutline = "morvane-error-outline-symbolic";
// A theme icon, named once: an "i" in a circle (the theme's information icon is a light bulb).
inline constexpr const char* kInfo = "help-about-symbolic";
// A theme icon, named once: the light bulb of a suggestion (the theme files it as information).
inline constexpr const char* kLightBulb = "dialog-information-symbolic";
// A theme icon, named once: the mark of work the server has not taken (drawn in the warning's
// colour by whoever shows it).
inline constexpr const char* kSyncProblem = "emblem-synchronizing-symbolic";

// The icon theme takes the app's icons from PNG files compiled into the program (a folder per size,
// as the theme's own), read only when an image asks for one: drawn at start, 18 icons at six sizes
// were 1.3 MB of pictures held from the first screen on. tools/app_icon_files writes the files
// from the drawings again; a test checks that they are what the drawings give.
inline constexpr const char* kThemeResourcePath = "/morvane/icons";
inline constexpr int kThemeSizes[] = {16, 24, 32, 48, 64, 96};

// Adds the icons once per process; later calls do nothing.
void install();

// The app's own icons' names.
std::vector<std::string> names();
// Where the file of icon `name` at `size` pixels lies in the theme's folders, under
// kThemeResourcePath.
std::string themeFile(const std::string& name, int size);
// Writes it at `path`; false when `name` is not the app's or the file cannot be written.
bool writeThemeFile(const std::string& name, int size, const std::string& path);
// The icon `name` drawn at `size` pixels in the theme's ink; null when `name` is not the app's.
Glib::RefPtr<Gdk::Pixbuf> drawn(const std::string& name, int size);

// Shows the icon `name` at `pixelSize` in `color`. The app's own icons are pictures drawn in one
// ink, which the toolkit does not recolour as it does a theme's symbolic icons: they are drawn
// again in the colour asked for.
void show(Gtk::Image& image, const std::string& name, int pixelSize, Color color);

}  // namespace morvane::AppIcons

#endif  // MORVANE_APP_UI_THEME_APP_ICONS_H_
