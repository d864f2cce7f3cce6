/*
 * Holds the CSS for the chat screens as one fmt template and registers it through AppTheme under
 * the key "chat". Widgets opt in by adding the class names used here, so renaming a class means
 * changing both sides. Most colours come from AppColors; the three constants are used by this
 * sheet alone.
 */
#include "app/ui/widgets/chat/chat_style.h"

#include <fmt/format.h>

#include "app/ui/theme/app_theme.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

constexpr Color kSlate{0xFF475569};
constexpr Color kBotBlue{0xFF3B82F6};
constexpr Color kRecordRed{0xFFEF4444};

// Colours are filled in by position, so one argument can serve many rules: {7} is the eighth
// argument, kBotBlue, and colours both the bot avatar and the bot tag. Add a new colour at the
// end, because inserting one earlier shifts every later number.
std::string chatCss() {
  // Round shapes rely on a radius of half the minimum size, as in 36px with 18px or 8px with 4px,
  // so change the two together. Buttons with their own fill also set background-image to none,
  // since a theme's gradient would be drawn over the background colour.
  return fmt::format(
      ".chat-screen {{ background-color: {0}; }}\n"
      ".chat-section {{ font-weight: 700; font-size: 12px; letter-spacing: 1px; color: {1}; "
      "margin: 12px 16px 4px 16px; }}\n"
      "button.chat-tile {{ background-image: none; background-color: transparent; border: none; "
      "border-radius: 8px; padding: 8px 12px; }}\n"
      "button.chat-tile:hover {{ background-color: {2}; }}\n"
      ".chat-tile-badge {{ min-width: 36px; min-height: 36px; border-radius: 18px; "
      "background-color: {2}; color: {3}; font-weight: 700; }}\n"
      ".chat-tile-name {{ color: {3}; font-weight: 600; }}\n"
      ".chat-tile-description {{ color: {1}; font-size: 12px; }}\n"
      ".chat-unread {{ min-width: 20px; min-height: 20px; border-radius: 10px; padding: 0 6px; "
      "background-color: {4}; color: white; font-size: 11px; font-weight: 700; }}\n"
      ".chat-notice {{ background-color: {5}; color: {3}; padding: 8px 16px; }}\n"
      ".chat-avatar {{ min-width: 32px; min-height: 32px; border-radius: 16px; "
      "background-color: {6}; color: white; font-size: 12px; font-weight: 700; }}\n"
      ".chat-avatar.bot {{ background-color: {7}; }}\n"
      ".chat-sender {{ color: {3}; font-weight: 700; }}\n"
      ".chat-time {{ color: {1}; font-size: 11px; }}\n"
      ".chat-bot-tag {{ background-color: {7}; color: white; font-size: 9px; font-weight: 700; "
      "border-radius: 4px; padding: 0 4px; }}\n"
      ".chat-body {{ color: {3}; }}\n"
      ".chat-deleted {{ color: {1}; font-style: italic; }}\n"
      ".chat-input-bar {{ background-color: {2}; padding: 8px; }}\n"
      "button.chat-send {{ min-width: 40px; min-height: 40px; border-radius: 20px; padding: 0; "
      "background-image: none; background-color: {4}; color: white; border: none; }}\n"
      "button.chat-send.sending {{ background-color: {1}; }}\n"
      "button.voice-record {{ min-width: 40px; min-height: 40px; border-radius: 20px; padding: 0; "
      "color: {3}; }}\n"
      "button.voice-record:disabled {{ color: {6}; }}\n"
      ".voice-recording {{ background-color: {8}; border-radius: 20px; padding: 4px 12px; }}\n"
      ".voice-dot {{ min-width: 8px; min-height: 8px; border-radius: 4px; "
      "background-color: {9}; }}\n"
      ".voice-elapsed {{ color: {3}; font-feature-settings: \"tnum\"; }}\n"
      "button.voice-send {{ color: {9}; font-weight: 700; }}\n"
      "button.voice-cancel {{ color: {1}; }}\n"
      ".voice-player {{ background-color: {2}; border-radius: 12px; padding: 6px 10px; }}\n"
      ".voice-player-time {{ color: {1}; font-size: 11px; }}\n"
      ".voice-player progressbar trough {{ min-height: 4px; background-color: {6}; "
      "border: none; }}\n"
      ".voice-player progressbar progress {{ min-height: 4px; background-color: {4}; "
      "border: none; }}\n"
      "button.voice-play {{ min-width: 32px; min-height: 32px; border-radius: 16px; padding: 0; "
      "background-image: none; background-color: {4}; color: white; border: none; }}\n",
      AppColors::scaffold.css(), AppColors::textSecondary.css(), AppColors::surface.css(),
      AppColors::textPrimary.css(), AppColors::primary.css(),
      AppColors::warning.withOpacity(0.25).css(), kSlate.css(), kBotBlue.css(),
      kRecordRed.withOpacity(0.15).css(), kRecordRed.css());
}

}  // namespace

// Passes the function itself and not its text. MessageBubble calls this from its constructor, so
// repeated calls for the same window are normal.
void installChatStyle(Gtk::Widget& widget) { AppTheme::installSheet(widget, "chat", chatCss); }

}  // namespace morvane
