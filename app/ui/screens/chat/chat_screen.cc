/*
 * Lists chat channels as buttons in two groups, under a notice that shows when live updates have
 * stopped. Two notifiers feed the page: the chat state gives the loading and stopped flags, the
 * channels state gives the rows. While the page is mapped, a change in either one runs showState,
 * which reads both again and rebuilds the list from scratch. A click on a tile goes to open, which
 * selects the channel and pushes its page on the router.
 */
#include "app/ui/screens/chat/chat_screen.h"

#include <string>

#include "app/ui/widgets/chat/chat_style.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {
namespace {

// The label is managed, so the container it is packed into owns it.
Gtk::Label* sectionHeader(const char* title, const char* name) {
  auto* label = Gtk::make_managed<Gtk::Label>(Glib::ustring(title).uppercase());
  label->set_name(name);
  label->set_xalign(0);
  label->get_style_context()->add_class("chat-section");
  return label;
}

}  // namespace

ChatScreen::ChatScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      chat_(context.container.read(chatProvider)),
      channels_(context.container.read(chatChannelsProvider)) {
  set_name("chat-screen");
  get_style_context()->add_class("screen");
  get_style_context()->add_class("chat-screen");
  installChatStyle(*this);
  pack_start(*Gtk::make_managed<TopBar>("MorveeComms", [this] { context_.router.back(); }),
             Gtk::PACK_SHRINK);

  notice_.set_name("chat-live-stopped");
  notice_.set_text(kLiveStopped);
  notice_.set_xalign(0);
  notice_.set_line_wrap(true);
  notice_.get_style_context()->add_class("chat-notice");
  pack_start(notice_, Gtk::PACK_SHRINK);

  area_.list().set_spacing(2);
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();

  // Each opening loads the channels again and makes sure the realtime channel is followed; the
  // list is followed only while it is on screen.
  signal_map().connect([this] {
    // An active subscription means the page is already followed, so a repeated map neither
    // subscribes twice nor starts a second init.
    if (chatChanges_.active()) return;
    chatChanges_ = chat_->listen([this](const ChatState&) { showState(); });
    channelChanges_ = channels_->listen([this](const auto&) { showState(); });
    // Changes made while the page was unmapped reached no listener here, so the current state is
    // drawn now. Both subscriptions stand before init starts, so what it changes is seen too.
    showState();
    spawn(chat_->init(), "chat init");
  });
  signal_unmap().connect([this] {
    chatChanges_.cancel();
    channelChanges_.cancel();
  });
  // Must come after show_all_children, which also shows the notice: this call hides it again
  // unless live updates have stopped.
  showState();
}

void ChatScreen::showState() {
  const ChatState& chat = chat_->state();
  notice_.set_visible(chat.liveUpdatesStopped);
  const AsyncValue<std::vector<ChatChannelsTableData>>& rows = channels_->state();
  if (rows.hasError()) {
    area_.showError(rows.errorText());
    return;
  }
  // Having no rows while the chat is loading counts as loading, not as empty: zero rows with
  // loading true give the spinner, zero rows with loading false give the empty text.
  if (!rows.hasValue() || (rows.value->empty() && chat.loading)) {
    area_.showLoading();
    return;
  }
  if (rows.value->empty()) {
    area_.showEmpty();
    return;
  }
  Gtk::Box& list = area_.list();
  removeChildrenLater(list);
  // The vectors point into the notifier's rows, so they must not outlive this call. Rows keep
  // their order within each group, and a type other than "direct" counts as a channel.
  std::vector<const ChatChannelsTableData*> channels;
  std::vector<const ChatChannelsTableData*> direct;
  for (const ChatChannelsTableData& row : *rows.value) {
    (row.channelType == "direct" ? direct : channels).push_back(&row);
  }
  if (!channels.empty()) {
    list.pack_start(*sectionHeader("Channels", "chat-section-channels"), Gtk::PACK_SHRINK);
    for (const auto* row : channels) list.pack_start(*tile(*row), Gtk::PACK_SHRINK);
  }
  if (!direct.empty()) {
    list.pack_start(*sectionHeader("Direct Messages", "chat-section-direct"), Gtk::PACK_SHRINK);
    for (const auto* row : direct) list.pack_start(*tile(*row), Gtk::PACK_SHRINK);
  }
  list.show_all();
  area_.showList();
}

Gtk::Widget* ChatScreen::tile(const ChatChannelsTableData& channel) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, "chat-tile-" + channel.id, channel.name);
  button->get_style_context()->add_class("chat-tile");
  button->set_margin_start(8);
  button->set_margin_end(8);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  const bool isDirect = channel.channelType == "direct";
  auto* badge = Gtk::make_managed<Gtk::Box>();
  badge->get_style_context()->add_class("chat-tile-badge");
  badge->set_valign(Gtk::ALIGN_CENTER);
  // A speech bubble for a conversation (the colour emoji font is one of the terminal's fonts).
  if (isDirect) {
    auto* bubble = Gtk::make_managed<Gtk::Label>("💬");
    bubble->set_name("chat-tile-direct-" + channel.id);
    badge->set_center_widget(*bubble);
  } else {
    badge->set_center_widget(*Gtk::make_managed<Gtk::Label>("#"));
  }
  row->pack_start(*badge, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  text->set_valign(Gtk::ALIGN_CENTER);
  auto* name = Gtk::make_managed<Gtk::Label>();
  name->set_text(channel.name);
  name->set_name("chat-tile-name-" + channel.id);
  name->set_xalign(0);
  name->set_line_wrap(true);
  // May break inside a word, so a long name without spaces wraps instead of widening the tile.
  name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  name->get_style_context()->add_class("chat-tile-name");
  text->pack_start(*name, Gtk::PACK_SHRINK);
  if (channel.description && !channel.description->empty()) {
    auto* description = Gtk::make_managed<Gtk::Label>();
    description->set_text(*channel.description);
    description->set_name("chat-tile-description-" + channel.id);
    description->set_xalign(0);
    description->set_single_line_mode(true);
    mayBeCut(*description);
    description->get_style_context()->add_class("chat-tile-description");
    text->pack_start(*description, Gtk::PACK_SHRINK);
  }
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  // A count of 0 or less gives no pill; 3 gives a pill reading "3".
  if (channel.unreadCount >= 1) {
    auto* pill = Gtk::make_managed<Gtk::Label>(std::to_string(channel.unreadCount));
    pill->set_name("chat-unread-" + channel.id);
    pill->get_style_context()->add_class("chat-unread");
    pill->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*pill, Gtk::PACK_SHRINK);
  }
  button->add(*row);
  // The handler keeps its own copy, because `channel` refers to a row of the notifier's state,
  // which may be replaced before the click.
  const ChatChannelsTableData shown = channel;
  button->signal_clicked().connect([this, shown] { open(shown); });
  return button;
}

void ChatScreen::open(const ChatChannelsTableData& channel) {
  spawn(chat_->selectChannel(channel.id), "chat select");
  context_.router.push("/chat/" + channel.id, std::string(channel.name));
}

}  // namespace morvane
