// Route "/chat": the business's channels and direct conversations with their unread counts, from
// the local rows. Opening it loads the channels and follows the realtime channel; a tap on a row
// selects the channel and opens it.
//
// Names: "chat-screen", "back-button", "chat-spinner", "chat-error", "chat-empty", "chat-list",
// "chat-section-channels", "chat-section-direct", "chat-tile-<id>", "chat-tile-name-<id>",
// "chat-tile-description-<id>", "chat-unread-<id>", "chat-live-stopped".
#ifndef MORVANE_APP_UI_SCREENS_CHAT_CHAT_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_CHAT_CHAT_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/providers/chat/chat_provider.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/chat/chat_list_area.h"

namespace morvane {

class ChatScreen : public Gtk::Box {
 public:
  static constexpr const char* kLiveStopped =
      "Live updates stopped. Close and reopen chat to resume them.";

  explicit ChatScreen(ScreenContext context);

 private:
  void showState();
  Gtk::Widget* tile(const ChatChannelsTableData& channel);
  void open(const ChatChannelsTableData& channel);

  ScreenContext context_;
  std::shared_ptr<ChatNotifier> chat_;
  std::shared_ptr<AsyncNotifier<std::vector<ChatChannelsTableData>>> channels_;
  Subscription chatChanges_;
  Subscription channelChanges_;

  Gtk::Label notice_;
  ChatListArea area_{"chat", "chat-list", "No channels yet"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_CHAT_CHAT_SCREEN_H_
