/*
 * Turns one entry of the router's page stack into the GTK widget that shows it. A page without a
 * match becomes an error page at once. Otherwise the route first makes its arguments from the
 * match and the shift status, and only then is a screen class picked by comparing the route's
 * screen name with a chain of literals. Arguments that cannot be made also end in an error page,
 * and a name that equals no literal ends in the unavailable page. The widget returned is new and
 * managed, and no pointer to it is kept here: RouterView adds it to its stack and deletes it once
 * its page has left.
 */
#include "app/ui/router/route_screens.h"

#include "app/core/log.h"
#include "app/providers/shifts/shift_status.h"
#include "app/ui/screens/auth/device_activation_screen.h"
#include "app/ui/screens/auth/pin_login_screen.h"
#include "app/ui/screens/catalog/products_screen.h"
#include "app/ui/screens/chat/channel_messages_screen.h"
#include "app/ui/screens/chat/chat_screen.h"
#include "app/ui/screens/common/route_error_screen.h"
#include "app/ui/screens/common/unavailable_screen.h"
#include "app/ui/screens/customer_display/customer_display_screen.h"
#include "app/ui/screens/dashboard/dashboard_screen.h"
#include "app/ui/screens/delivery/delivery_orders_screen.h"
#include "app/ui/screens/floor/table_grid_screen.h"
#include "app/ui/screens/gym/gym_reception_screen.h"
#include "app/ui/screens/hotel/hotel_screen.h"
#include "app/ui/screens/hotel/room_service_screen.h"
#include "app/ui/screens/hotel/walk_in_booking_screen.h"
#include "app/ui/screens/kitchen/kitchen_display_screen.h"
#include "app/ui/screens/onboarding/onboarding_account_screen.h"
#include "app/ui/screens/onboarding/onboarding_business_screen.h"
#include "app/ui/screens/onboarding/onboarding_vertical_screen.h"
#include "app/ui/screens/onboarding/onboarding_welcome_screen.h"
#include "app/ui/screens/pos/payment_screen.h"
#include "app/ui/screens/pos/pos_screen.h"
#include "app/ui/screens/pos/receipt_screen.h"
#include "app/ui/screens/pos/tabs_screen.h"
#include "app/ui/screens/printing/printer_settings_screen.h"
#include "app/ui/screens/service_desk/service_desk_screen.h"
#include "app/ui/screens/settings/settings_screen.h"
#include "app/ui/screens/shifts/shift_close_screen.h"
#include "app/ui/screens/shifts/shift_history_screen.h"
#include "app/ui/screens/shifts/shift_open_screen.h"
#include "app/ui/screens/shifts/shift_report_screen.h"
#include "app/ui/screens/stock/counting_screen.h"
#include "app/ui/screens/stock/receiving_screen.h"
#include "app/ui/screens/stock/stock_lookup_screen.h"
#include "app/ui/screens/stock/stock_screen.h"
#include "app/ui/screens/stock/transfers_screen.h"
#include "app/ui/screens/stock/waste_entry_screen.h"
#include "app/ui/screens/sync/failed_sales_screen.h"
#include "app/ui/screens/transfer/qr_receive_screen.h"
#include "app/ui/screens/transfer/qr_send_screen.h"

namespace morvane {
namespace {

// The screens of the route table by class name. A screen that is not built yet shows the
// "not available yet" page; each area adds its screens here as they arrive.
Gtk::Widget* buildRouteScreen(const RouteDef& route, const RouteArgs& args, const RouteMatch& match,
                              ScreenContext context) {
  // The name is compared exactly, letter case included, so a route whose screen name differs from
  // its literal by a single letter falls through the whole chain to the last return.
  const std::string& screen = route.screen;
  // Flattens an absent argument to empty text: with no vertical passed, arg("vertical") gives "".
  // A screen built through it cannot tell a missing value from an empty one, while the screens
  // that are handed args.at() directly keep that difference.
  auto arg = [&args](const char* key) { return args.at(key).value_or(""); };
  if (screen == "OnboardingWelcomeScreen") {
    return Gtk::make_managed<OnboardingWelcomeScreen>(context);
  }
  if (screen == "OnboardingVerticalScreen") {
    return Gtk::make_managed<OnboardingVerticalScreen>(context);
  }
  if (screen == "OnboardingBusinessScreen") {
    return Gtk::make_managed<OnboardingBusinessScreen>(context, arg("vertical"));
  }
  // The onboarding answers travel as route arguments: the business step is given the vertical
  // alone, and the account step is given the vertical again together with the two names.
  if (screen == "OnboardingAccountScreen") {
    return Gtk::make_managed<OnboardingAccountScreen>(context, arg("vertical"), arg("businessName"),
                                                      arg("yourName"));
  }
  if (screen == "DeviceActivationScreen") return Gtk::make_managed<DeviceActivationScreen>(context);
  if (screen == "PinLoginScreen") return Gtk::make_managed<PinLoginScreen>(context);
  if (screen == "DashboardScreen") return Gtk::make_managed<DashboardScreen>(context);
  if (screen == "SettingsScreen") return Gtk::make_managed<SettingsScreen>(context);
  if (screen == "ShiftOpenScreen") return Gtk::make_managed<ShiftOpenScreen>(context);
  if (screen == "ShiftCloseScreen") return Gtk::make_managed<ShiftCloseScreen>(context);
  if (screen == "ShiftReportScreen") {
    // The shift id stays optional, so the screen can see that none was given, while a missing kind
    // arrives as empty text.
    return Gtk::make_managed<ShiftReportScreen>(context, args.at("shiftId"), arg("kind"));
  }
  if (screen == "ShiftHistoryScreen") return Gtk::make_managed<ShiftHistoryScreen>(context);
  if (screen == "StockScreen") return Gtk::make_managed<StockScreen>(context);
  if (screen == "ReceivingScreen") return Gtk::make_managed<ReceivingScreen>(context);
  if (screen == "TransfersScreen") return Gtk::make_managed<TransfersScreen>(context);
  if (screen == "WasteEntryScreen") return Gtk::make_managed<WasteEntryScreen>(context);
  if (screen == "CountingScreen") return Gtk::make_managed<CountingScreen>(context);
  if (screen == "StockLookupScreen") return Gtk::make_managed<StockLookupScreen>(context);
  if (screen == "PosScreen") {
    // All three inputs are passed on still optional, so the constructor itself sees which of table
    // and transaction are absent; nothing is refused here.
    return Gtk::make_managed<PosScreen>(context, args.at("tableId"), args.at("tableName"),
                                        args.at("txnId"));
  }
  if (screen == "ReceiptScreen") return Gtk::make_managed<ReceiptScreen>(context, arg("txnId"));
  if (screen == "FailedSalesScreen") return Gtk::make_managed<FailedSalesScreen>(context);
  if (screen == "DeliveryOrdersScreen") return Gtk::make_managed<DeliveryOrdersScreen>(context);
  if (screen == "CustomerDisplayScreen") return Gtk::make_managed<CustomerDisplayScreen>(context);
  if (screen == "ServiceDeskScreen") return Gtk::make_managed<ServiceDeskScreen>(context);
  if (screen == "TabsScreen") return Gtk::make_managed<TabsScreen>(context);
  if (screen == "QrSendScreen") return Gtk::make_managed<QrSendScreen>(context, arg("txnId"));
  if (screen == "QrReceiveScreen") return Gtk::make_managed<QrReceiveScreen>(context);
  if (screen == "PaymentScreen") {
    // The split mode and count are handed over unread, present or not, so whether they make sense
    // together is not decided here.
    return Gtk::make_managed<PaymentScreen>(context, args.at("splitMode"), args.at("splitCount"));
  }
  if (screen == "ProductsScreen") return Gtk::make_managed<ProductsScreen>(context);
  if (screen == "PrinterSettingsScreen") return Gtk::make_managed<PrinterSettingsScreen>(context);
  if (screen == "TableGridScreen") return Gtk::make_managed<TableGridScreen>(context);
  if (screen == "KitchenDisplayScreen") return Gtk::make_managed<KitchenDisplayScreen>(context);
  if (screen == "RoomServiceScreen") return Gtk::make_managed<RoomServiceScreen>(context);
  if (screen == "WalkInBookingScreen") return Gtk::make_managed<WalkInBookingScreen>(context);
  if (screen == "GymReceptionScreen") return Gtk::make_managed<GymReceptionScreen>(context);
  if (screen == "ChatScreen") return Gtk::make_managed<ChatScreen>(context);
  if (screen == "ChannelMessagesScreen") {
    return Gtk::make_managed<ChannelMessagesScreen>(context, arg("channelId"), arg("channelName"));
  }
  if (screen == "HotelScreen") return Gtk::make_managed<HotelScreen>(context);
  // Reached when no name above was equal, so a new screen needs its branch before this line. The
  // route, all its arguments and the location go along, since no single input can be picked out
  // for an unknown screen. It also means the function does not end without a widget, which matters
  // because RouterView dereferences the result unchecked.
  return Gtk::make_managed<UnavailableScreen>(route, args, match.location, context);
}

}  // namespace

Gtk::Widget* buildPageScreen(const RoutePage& page, ScreenContext context) {
  // The match is dereferenced without a further check below, so a page without one has to leave
  // here; it brings its own error text.
  if (!page.match) {
    return Gtk::make_managed<RouteErrorScreen>(page.location, page.error, context);
  }
  const RouteDef& route = *page.match->route;
  // Declared outside the try because the screen is built after the block. An exception from a
  // screen's constructor is therefore not caught here and mistaken for a route with bad arguments.
  RouteArgs args;
  try {
    // The shift status is read once, at the moment of building, and not listened to: a screen that
    // is already built keeps the arguments it got when the status changes later.
    args = route.argumentsFor(*page.match, *context.container.read(shiftStatusProvider));
  } catch (const RouteBuildError& e) {
    // Only RouteBuildError is turned into a page; another kind of exception goes on to the caller.
    // The log line joins the reason to the location, so that a bad link can be found again.
    logf("ROUTER", "{} could not be built: {}", page.location, e.what());
    return Gtk::make_managed<RouteErrorScreen>(page.location, e.what(), context);
  }
  return buildRouteScreen(route, args, *page.match, context);
}

}  // namespace morvane
