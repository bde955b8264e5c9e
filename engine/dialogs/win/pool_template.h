// TPoolTemplate: how wizard pages behave on screen. It is the dialog host of
// interactive runs: it shows the preloaded dialogs modally (waiting for the
// user) or modelessly, learns which way the user left a page (Next, Back,
// Cancel or a custom button), writes what the user types, ticks and chooses
// into the variables the controls are bound to, browses for folders, lets
// the user choose components, follows links of HTML pages, keeps pages from
// being closed other than by their cancel control, and shows the progress
// that workers report. A silent run shows nothing and every page answers Next.
// Main thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/dialogs/win/dialog_engine.h"
#include "engine/dialogs/win/image_list_pool.h"
#include "engine/dialogs/wizard_values.h"
#include "engine/script/interpreter/dialog_host.h"
#include "engine/vars/script_variables.h"

namespace kox {

class TaskbarProgress;

struct WizardSettings {
  std::function<bool()> silent = [] { return false; };
  std::string supportFolder;
  std::function<std::string()> windowTitle = [] { return std::string(); };  // caption of message boxes
  std::string cancelQuestion = "Are you sure you want to cancel?";
  SizeUnits sizeUnits;
  PopupCaptions popupCaptions;
  std::string productTitle;  // tip of the notification-area icon
};

class TPoolTemplate : public DialogHost, private DialogEvents {
 public:
  TPoolTemplate(DialogEngine& engine, WizardSettings settings);
  ~TPoolTemplate() override;
  TPoolTemplate(const TPoolTemplate&) = delete;
  TPoolTemplate& operator=(const TPoolTemplate&) = delete;

  // DialogHost.
  void prepare(const std::string& key) override;
  DialogOutcome showModal(const std::string& key) override;
  uintptr_t showModeless(const std::string& key) override;
  void hide(const std::string& key) override;
  void destroyAll() override;

  // Shows the progress of the run in the displayed dialog: text, range and
  // position, or with text "$KELD$" the workers' KELD_th variables. With
  // propagate the cancel state goes to KELD_thCancelled. Returns whether
  // the user cancelled.
  bool updateProgress(const std::string& text, bool propagate, int64_t minimum, int64_t maximum, int64_t position);
  // Marks the task-bar button paused (or in error) while a prompt waits; leaving restores it.
  void setTaskbarAttention(bool enter, bool error);

  TImageListPool& background() { return *background_; }
  HWND visibleDialogHandle() const { return visibleHandle_; }
  bool trayMode() const { return trayMode_; }
  void restoreFromTray();
  // The setup goes to the notification area (tray mode: a page shown
  // meanwhile waits for the restore), or comes back.
  void minimiseToTray();
  void restoreWindow();
  const WizardSettings& settings() const { return settings_; }

  // The wizard of this run, or nullptr (a silent run has none).
  static TPoolTemplate* active();

 private:
  struct PageState;
  std::optional<LRESULT> onMessage(DialogWindow& dialog, UINT message, WPARAM wParam, LPARAM lParam) override;

  PageState& state(const DialogWindow& dialog);
  DialogWindow& dialogOf(const std::string& key) const;
  bool silent() const { return settings_.silent(); }

  void afterPreparation(DialogWindow& dialog);
  void position(DialogWindow& dialog);
  void putOnScreen(DialogWindow& dialog, bool wasVisible);
  void hideWindow(DialogWindow& dialog);
  void formShow(DialogWindow& dialog);
  bool closeRequest(DialogWindow& dialog);
  void minimise(DialogWindow& dialog);
  void pollTimer(DialogWindow& dialog);

  // Control events.
  std::optional<LRESULT> command(DialogWindow& dialog, DialogControl& control, WORD code);
  std::optional<LRESULT> notify(DialogWindow& dialog, DialogControl& control, const NMHDR& header);
  void writeBound(const DialogControl& control, const std::string& value, const char* context);
  void rules(DialogWindow& dialog);
  void editChange(DialogWindow& dialog, DialogControl& control, bool mask);
  void autoAdvance(DialogWindow& dialog, const DialogControl& control);
  void maskKeyUp(DialogWindow& dialog, const DialogControl& control);
  void focusNext(DialogWindow& dialog, const DialogControl& control);
  void radioClick(DialogWindow& dialog);
  void navigate(DialogWindow& dialog, DialogControl& control, bool emptyPathToo);
  void askCancel(DialogWindow& dialog, DialogControl& control);
  std::optional<std::string> pickFolder(DialogWindow& dialog);
  void folderChanged(DialogWindow& dialog, DialogControl& control, const std::string& folder, const char* context);
  void setDirectoryEditText(DialogWindow& dialog, const std::string& folder);
  void setCustomDirectoryEditText(DialogWindow& dialog, const std::string& folder, const std::string& name);
  void refreshBoundControls(DialogWindow& dialog);
  void refreshSizeTexts(DialogWindow& dialog);
  void htmlLink(DialogWindow& dialog, DialogControl& control, const std::string& link);
  void documentShown(DialogWindow& dialog, DialogControl& viewer, const std::string& document);
  void metaRefresh(DialogWindow& dialog, DialogControl& viewer, int seconds, const std::string& url);
  void metaTimer(DialogWindow& dialog);

  // Component pages.
  void fillComponentTree(DialogControl& tree);
  void fillComponentList(DialogControl& list);
  void treeChange(DialogWindow& dialog, DialogControl& tree);
  void treePopup(DialogWindow& dialog, DialogControl& tree, std::optional<POINT> at);
  void refreshTreeImages(DialogControl& tree);
  void checkListClick(DialogWindow& dialog, DialogControl& list);
  void checkListClickCheck(DialogWindow& dialog, DialogControl& list);
  static LRESULT CALLBACK controlSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR data);

  DialogEngine& engine_;
  WizardSettings settings_;
  TVariableManager& store_;
  WriteProtection protection_;
  std::unique_ptr<TImageListPool> background_;
  std::unique_ptr<TaskbarProgress> taskbar_;
  std::map<const DialogWindow*, std::unique_ptr<PageState>> pages_;

  std::string preparedKey_;   // the dialog prepared last, released before the next
  std::string displayedKey_;  // the dialog being displayed
  DialogWindow* currentVisible_ = nullptr;
  HWND visibleHandle_ = nullptr;
  bool firstShow_ = true;
  POINT lastPosition_{};
  SIZE lastSize_{};
  bool trayMode_ = false;
  DialogWindow* pendingDialog_ = nullptr;
  std::string targetFolder_;
  std::string targetTail_;
  std::optional<std::string> savedProgressMode_;
  int marqueeTick_ = 0;
};

}  // namespace kox
