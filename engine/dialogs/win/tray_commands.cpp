#include "engine/dialogs/win/tray_commands.h"

#include <charconv>

#include "engine/dialogs/win/pool_template.h"

namespace kox {

namespace {

int integerOr(const std::string& text, int fallback) {
  int value = fallback;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// P1 title, P2 text, P3 icon (0 information, 1 warning, 2 error), P4 seconds.
void messageBalloon(CommandContext& context) {
  TPoolTemplate* wizard = TPoolTemplate::active();
  if (context.silent() || !wizard) return;
  wizard->showBalloon(context.translated(1, 1), context.translated(2, 2), integerOr(context.expanded(3), 0),
                      integerOr(context.expanded(4), 10));
}

// Each step only when its parameter is exactly "TRUE": P1 minimise to the
// tray, P2 show the icon, P3 restore the window, P4 remove the icon and restore.
void systemTray(CommandContext& context) {
  TPoolTemplate* wizard = TPoolTemplate::active();
  if (!wizard) return;
  auto on = [&](int k) { return context.parameter(k) == "TRUE"; };
  if (on(1) && !context.silent()) wizard->minimiseToTray();
  if (on(2) && !context.silent()) wizard->background().showTrayIcon(wizard->settings().productTitle);
  if (on(3)) wizard->restoreWindow();
  if (on(4)) {
    wizard->background().hideTrayIcon();
    wizard->restoreWindow();
  }
}

constexpr CommandEntry kTrayCommands[] = {
    {"MessageBalloon", messageBalloon},
    {"System Tray", systemTray},
};

}  // namespace

std::span<const CommandEntry> trayCommands() { return kTrayCommands; }

}  // namespace kox
