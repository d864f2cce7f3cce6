// Icons the theme on the terminal does not carry (banknotes, a credit card, a shopping cart, a
// voucher ticket, a gift, a wallet, a phone with a tick, a bed, a QR code, a price tag for
// discounts, an empty shelf, a flame, a tick in a circle, two ticks, a gift card, a clock with a
// padlock, a party popper, an exclamation mark in a ring),
// drawn by the app and added to every icon theme under their own names, so an image asks for
// them like any other icon.
#ifndef MORVANE_APP_UI_THEME_APP_ICONS_H_
#define MORVANE_APP_UI_THEME_APP_ICONS_H_

#include <gtkmm.h>

#include <string>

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

// Adds the icons once per process; later calls do nothing.
void install();

// Shows the icon `name` at `pixelSize` in `color`. The app's own icons are pictures drawn in one
// ink, which the toolkit does not recolour as it does a theme's symbolic icons: they are drawn
// again in the colour asked for.
void show(Gtk::Image& image, const std::string& name, int pixelSize, Color color);

}  // namespace morvane::AppIcons

#endif  // MORVANE_APP_UI_THEME_APP_ICONS_H_
