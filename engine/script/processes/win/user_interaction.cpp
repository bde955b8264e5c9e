#include "engine/script/processes/win/user_interaction.h"

#include "engine/base/error.h"
#include "engine/script/command/engine_windows.h"
#include "engine/script/processes/process_rules.h"

namespace kox {

// P1 caption, P2 text, P3 icon code, P4 button code, P5 result.
void messageBoxCommand(CommandContext& context) {
  const std::string iconCode = context.expanded(3);
  const std::string buttonCode = context.expanded(4);
  const auto icon = messageBoxIcon(iconCode);
  const auto buttons = messageBoxButtons(buttonCode);
  if (!icon || !buttons)
    throw EngineError("MessageBox: unknown " + std::string(!icon ? "icon code '" + iconCode : "button code '" + buttonCode) +
                      "'");
  if (context.silent()) return;
  const unsigned style = *icon | *buttons;
  EngineWindows& windows = engineWindows();
  windows.setTaskbarAttention(true, style == (message_box::kIconError | message_box::kOk));
  const int answer = windows.messageBox(context.translated(2, 2), context.translated(1, 1), style);
  windows.setTaskbarAttention(false, false);
  context.writeResult(plainName(context.parameter(5)), messageBoxAnswerName(answer));
}

// P1 title, P2 text, P3 icon code (0 information, 1 warning, 2 error), P4 seconds.
void messageBalloonCommand(CommandContext& context) {
  const std::string iconCode = context.expanded(3);
  BalloonIcon icon;
  if (iconCode == "0")
    icon = BalloonIcon::Information;
  else if (iconCode == "1")
    icon = BalloonIcon::Warning;
  else if (iconCode == "2")
    icon = BalloonIcon::Error;
  else
    throw EngineError("MessageBalloon: unknown icon code '" + iconCode + "'");
  if (context.silent()) return;
  engineWindows().showBalloon(context.translated(1, 1), context.translated(2, 2), icon,
                              balloonSeconds(context.expanded(4)));
}

// P1 minimise to the tray, P2 show the tray icon, P3 restore the window, P4
// remove the tray icon and restore; each only when exactly "TRUE".
void systemTrayCommand(CommandContext& context) {
  EngineWindows& windows = engineWindows();
  const bool silent = context.silent();
  if (context.expanded(1) == "TRUE") {
    if (!silent) windows.showTrayIcon();
    windows.minimiseToTray();
  }
  if (context.expanded(2) == "TRUE" && !silent) windows.showTrayIcon();
  if (context.expanded(3) == "TRUE") windows.restoreWindow();
  if (context.expanded(4) == "TRUE") {
    windows.hideTrayIcon();
    windows.restoreWindow();
  }
}

}  // namespace kox
