#include "tests/ui/support/style_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>

#include "app/ui/theme/app_theme.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {
namespace {

// Classes the toolkit sets on its own widgets and nodes, or that its own theme styles; the app's
// theme need not repeat them.
const std::set<std::string, std::less<>> kToolkitClasses = {
    "activatable", "background", "bottom",      "cell",      "circular",    "combo",
    "csd",         "default",    "destructive-action",       "dim-label",   "flat",
    "frame",       "horizontal", "image-button", "left",     "linked",      "monospace",
    "osd",         "overlay-indicator",         "popup",     "right",       "scale",
    "solid-csd",   "suggested-action",
    "text-button", "titlebar",   "toggle",      "top",       "vertical",    "view",
};

// A class named after the colour a widget paints on itself ("colour-ff14b8a6"): it names that
// colour for a test to read, the widget's own style draws it.
bool namesItsOwnColour(const std::string& cls) {
  return cls.size() == 15 && cls.compare(0, 7, "colour-") == 0 &&
         cls.find_first_not_of("0123456789abcdef", 7) == std::string::npos;
}

// One part of a selector between combinators: `button.filled#pay:disabled`.
struct Compound {
  std::string element;  // empty for any
  std::vector<std::string> classes;
  std::string id;
};

// A selector's parts, the last one the node it styles.
using Selector = std::vector<Compound>;

bool nameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

std::string_view readName(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && nameChar(text[at])) ++at;
  return text.substr(start, at - start);
}

void skipBracketed(std::string_view text, std::size_t& at, char open, char close) {
  int depth = 0;
  for (; at < text.size(); ++at) {
    if (text[at] == open) ++depth;
    if (text[at] == close && --depth == 0) {
      ++at;
      return;
    }
  }
}

Selector parseSelector(std::string_view text) {
  Selector selector;
  Compound current;
  bool open = false;
  auto finish = [&] {
    if (open) selector.push_back(std::move(current));
    current = {};
    open = false;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == '>' || c == '+' || c == '~') {
      finish();
      ++at;
    } else if (c == '.') {
      ++at;
      current.classes.emplace_back(readName(text, at));
      open = true;
    } else if (c == '#') {
      ++at;
      current.id = readName(text, at);
      open = true;
    } else if (c == ':') {
      // States and structure (:disabled, :not(...), :first-child) are not checked.
      while (at < text.size() && text[at] == ':') ++at;
      readName(text, at);
      if (at < text.size() && text[at] == '(') skipBracketed(text, at, '(', ')');
      open = true;
    } else if (c == '[') {
      skipBracketed(text, at, '[', ']');
      open = true;
    } else if (c == '*') {
      ++at;
      open = true;
    } else if (nameChar(c)) {
      current.element = readName(text, at);
      open = true;
    } else {
      ++at;
    }
  }
  finish();
  return selector;
}

// The selectors of every rule of a style sheet.
std::vector<Selector> parseSheet(std::string_view css) {
  std::string text;
  for (std::size_t at = 0; at < css.size();) {
    if (css.compare(at, 2, "/*") == 0) {
      const std::size_t end = css.find("*/", at + 2);
      at = end == std::string_view::npos ? css.size() : end + 2;
    } else {
      text += css[at++];
    }
  }
  std::vector<Selector> selectors;
  std::size_t preludeStart = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == ';' || text[at] == '}') {
      preludeStart = at + 1;
    } else if (text[at] == '{') {
      const std::string_view prelude(text.data() + preludeStart, at - preludeStart);
      const std::size_t end = text.find('}', at);
      if (prelude.find('@') == std::string_view::npos) {
        std::size_t from = 0;
        while (from <= prelude.size()) {
          std::size_t comma = prelude.find(',', from);
          if (comma == std::string_view::npos) comma = prelude.size();
          if (Selector s = parseSelector(prelude.substr(from, comma - from)); !s.empty()) {
            selectors.push_back(std::move(s));
          }
          from = comma + 1;
        }
      }
      if (end == std::string::npos) break;
      at = end;
      preludeStart = end + 1;
    }
  }
  return selectors;
}

// Classes a widget takes and drops as its state changes: a rule that adds one of them still
// gives the widget's other classes their meaning when it is off.
const std::set<std::string, std::less<>> kStateClasses = {"selected", "gym-selected"};

bool matchesNode(const Compound& compound, const GtkWidgetPath* path, int index,
                 const std::string& checked = {}) {
  if (!compound.element.empty()) {
    const char* object = gtk_widget_path_iter_get_object_name(path, index);
    if (object == nullptr || compound.element != object) return false;
  }
  for (const auto& name : compound.classes) {
    if (name != checked && kStateClasses.count(name) != 0) continue;
    if (!gtk_widget_path_iter_has_class(path, index, name.c_str())) return false;
  }
  if (!compound.id.empty()) {
    const char* name = gtk_widget_path_iter_get_name(path, index);
    if (name == nullptr || compound.id != name) return false;
  }
  return true;
}

// Whether `selector` gives the class `cls` a meaning on the last node of `path`: a part of it
// names the class and matches the node, and every part before it matches an ancestor, nearest
// first (a child combinator read as descent). The parts after it style the node itself (the
// last part) or what it holds: a progress bar's trough, an empty state's title.
bool styles(const Selector& selector, const std::string& cls, const GtkWidgetPath* path) {
  const int last = gtk_widget_path_length(path) - 1;
  if (last < 0) return false;
  for (std::size_t at = 0; at < selector.size(); ++at) {
    const Compound& part = selector[at];
    if (std::find(part.classes.begin(), part.classes.end(), cls) == part.classes.end()) continue;
    if (!matchesNode(part, path, last, cls)) continue;
    int node = last - 1;
    bool matched = true;
    for (int before = static_cast<int>(at) - 1; before >= 0 && matched; --before) {
      while (node >= 0 && !matchesNode(selector[static_cast<std::size_t>(before)], path, node)) {
        --node;
      }
      matched = node >= 0;
      --node;
    }
    if (matched) return true;
  }
  return false;
}

const std::vector<Selector>& sheetSelectors(const std::string& css) {
  static std::map<std::string, std::vector<Selector>> parsed;
  auto found = parsed.find(css);
  if (found == parsed.end()) found = parsed.emplace(css, parseSheet(css)).first;
  return found->second;
}

// Every widget at or below `widget`, built or not yet shown.
void collectWidgets(GtkWidget* widget, std::vector<GtkWidget*>& all) {
  all.push_back(widget);
  for (GtkWidget* child : allChildren(widget)) collectWidgets(child, all);
}

struct Look {
  GdkRGBA color{}, background{}, border{};
  double opacity = 1;
  bool operator==(const Look& other) const {
    return gdk_rgba_equal(&color, &other.color) && gdk_rgba_equal(&background, &other.background) &&
           gdk_rgba_equal(&border, &other.border) && opacity == other.opacity;
  }
};

Look lookIn(GtkWidget* widget, GtkStateFlags state) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  gtk_style_context_save(context);
  gtk_style_context_set_state(context, state);
  GdkRGBA *color = nullptr, *background = nullptr, *border = nullptr;
  double opacity = 1;
  gtk_style_context_get(context, state, "color", &color, "background-color", &background,
                        "border-top-color", &border, "opacity", &opacity, nullptr);
  gtk_style_context_restore(context);
  Look look;
  look.color = *color;
  look.background = *background;
  look.border = *border;
  look.opacity = opacity;
  gdk_rgba_free(color);
  gdk_rgba_free(background);
  gdk_rgba_free(border);
  return look;
}

bool isPlainButton(GtkWidget* widget) {
  if (!GTK_IS_BUTTON(widget)) return false;
  const GtkWidgetPath* path = gtk_widget_get_path(widget);
  const char* object = gtk_widget_path_iter_get_object_name(path, -1);
  return object != nullptr && std::string_view(object) == "button";
}

struct StyleWalk {
  std::vector<const std::vector<Selector>*> sheets;
  std::vector<std::string> problems;

  bool ruled(GtkWidget* widget, const std::string& cls) const {
    const GtkWidgetPath* path = gtk_widget_get_path(widget);
    for (const auto* selectors : sheets) {
      for (const auto& selector : *selectors) {
        if (styles(selector, cls, path)) return true;
      }
    }
    return false;
  }

  void check(GtkWidget* widget, const std::string& path) {
    GList* classes = gtk_style_context_list_classes(gtk_widget_get_style_context(widget));
    for (GList* l = classes; l != nullptr; l = l->next) {
      const std::string cls = static_cast<const char*>(l->data);
      if (kToolkitClasses.count(cls) != 0 || namesItsOwnColour(cls) || ruled(widget, cls)) {
        continue;
      }
      problems.push_back(fmt::format("{}: has the style class \"{}\", which no rule of the theme "
                                     "styles there",
                                     describeWidget(widget, path), cls));
    }
    g_list_free(classes);
    if (isPlainButton(widget) && !gtk_widget_is_sensitive(widget) &&
        gtk_widget_get_opacity(widget) >= 1.0) {
      const auto state = gtk_widget_get_state_flags(widget);
      const auto enabled = static_cast<GtkStateFlags>(state & ~GTK_STATE_FLAG_INSENSITIVE);
      if (lookIn(widget, state) == lookIn(widget, enabled)) {
        problems.push_back(describeWidget(widget, path) +
                           ": is disabled but drawn like an enabled button");
      }
    }
  }

  void visit(GtkWidget* widget, const std::string& path) {
    if (!gtk_widget_is_drawable(widget)) return;
    check(widget, path);
    const std::vector<GtkWidget*> children = allChildren(widget);
    for (std::size_t i = 0; i < children.size(); ++i) {
      visit(children[i], fmt::format("{}/{}[{}]", path, G_OBJECT_TYPE_NAME(children[i]), i));
    }
  }
};

}  // namespace

std::vector<std::string> styleProblems(Gtk::Widget& root) {
  static const std::string theme = AppTheme::darkCss();
  StyleWalk walk;
  walk.sheets.push_back(&sheetSelectors(theme));
  // The area sheets loaded wherever a widget of this window is built.
  std::vector<GtkWidget*> all;
  collectWidgets(gtk_widget_get_toplevel(root.gobj()), all);
  std::set<std::string> areaSheets;
  for (GtkWidget* widget : all) {
    for (auto& css : AppTheme::sheetsInstalledBy(*Glib::wrap(widget))) {
      areaSheets.insert(std::move(css));
    }
  }
  for (const auto& css : areaSheets) walk.sheets.push_back(&sheetSelectors(css));
  walk.visit(root.gobj(), G_OBJECT_TYPE_NAME(root.gobj()));
  return walk.problems;
}

}  // namespace morvane::testing
