// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "CommandStates.h"
#include "FakeRegistry.h"
#include "FaultyFileSystem.h"
#include "Form1.h"
#include "QtControls.h"
#include "QtToolkit.h"
#include "QtWindows.h"
#include "SampleForm.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QListView;
class QToolButton;

namespace dravik::testing {

// The Qt toolkit with modal parts that show nothing: error boxes are
// recorded, the open dialog answers from a queue (cancelled when empty),
// about boxes are counted and run for real only when runRealAboutBox is
// set; the unsaved-order question and the Reload box answer from queues
// (Cancel and OK when empty), text boxes are recorded. Its settings are an
// INI file of its own, never the user's.
class RecordingToolkit final : public QtToolkit {
 public:
  RecordingToolkit();

  struct Message {
    QWidget* owner;
    QString caption;
    QString text;
  };
  struct OpenRequest {
    QWidget* owner;
    QString title;
    QString filter;
    QString initialDirectory;
    bool existingFilesOnly;
  };

  std::vector<Message> messages;
  std::vector<QString> questions;
  std::deque<SaveAnswer> saveAnswers;
  std::vector<QString> reloadBoxes;
  std::deque<bool> reloadAnswers;
  std::vector<Message> textBoxes;
  QTemporaryDir settingsDirectory;
  std::vector<OpenRequest> openRequests;
  std::deque<std::optional<QString>> openAnswers;
  int aboutBoxes = 0;
  bool runRealAboutBox = false;

  void ShowErrorBox(WindowFace* owner, std::string_view caption, std::string_view text) override;
  std::optional<std::filesystem::path> ChooseFileToOpen(WindowFace* owner,
                                                        const OpenFileRequest& request) override;
  std::unique_ptr<DialogFace> CreateAboutBox(Window& owner, WindowFace* parent) override;
  SaveAnswer AskToSave(WindowFace* owner, std::string_view caption, std::string_view text) override;
  bool ShowErrorBoxWithReload(WindowFace* owner, std::string_view caption,
                              std::string_view text) override;
  void ShowText(WindowFace* owner, std::string_view caption, std::string_view text) override;

  QStringList MessageTexts() const;
};

// A main window created from the built-in layout over fake parts; its
// document works through a file system that fails where a test arms it.
struct TestWindow {
  FakeRegistry registry;
  RecordingToolkit toolkit;
  FaultyFileSystem fileSystem;
  std::unique_ptr<Form1> form;

  // settingsFile: the settings a window of an earlier run left; the
  // toolkit's own empty file when empty.
  explicit TestWindow(const QString& settingsFile = {});
  Form1& operator*() { return *form; }
  Form1* operator->() { return form.get(); }

  // Open through the menu, the open dialog answering path.
  void Open(const std::filesystem::path& path);
};

CommandStates StatesOf(Form1& form);
QString Describe(const CommandStates& states);

// The Qt side of the logic's controls.
QAction& ActionOf(MenuItem* item);
QAction& ActionOf(ToolBarButton* button);
QAbstractButton& ButtonOf(Button* button);
QListView& ViewOf(Form1& form);
QtListBox& ListBoxOf(Form1& form);
QMainWindow* WidgetOf(Form1& form);

// The list as the view shows it, and the selected row (-1 for none).
QStringList ShownNames(Form1& form);
int ShownSelection(Form1& form);
// The tool bar button at index, as the user clicks it.
QToolButton* ToolButtonWidget(Form1& form, int index);

// Names as the view shows them, for comparison with ShownNames.
QStringList QStrings(const std::vector<std::string>& names);
// The function names of the begin lines of a file, in file order.
QStringList BeginLineNames(const std::filesystem::path& path);
QString QPath(const std::filesystem::path& path);

// Drops these files onto the middle of the list, as the desktop does: the
// events go to the native window, which finds the widget that takes drops.
void DropFiles(Form1& form, const QStringList& paths);

// Ends the real about box as soon as it shows, the way asked ("ok",
// "escape" or "close box"), and notes what it saw first. Gives up after a
// few seconds, so a dialog that never ends fails a test instead of hanging
// it.
class AboutBoxDriver final : public QObject {
 public:
  struct Seen {
    QString title;
    QString parentName;
    bool modal = false;
    bool fixedSize = false;
    QStringList texts;
    int titlePointSize = 0;
    bool titleBold = false;
    bool hasPicture = false;
  };

  explicit AboutBoxDriver(QString how);
  // Run on the dialog once it shows, before it is ended.
  std::function<void(QDialog&)> whileShown;

  std::optional<Seen> seen;
  bool gaveUp = false;

 private:
  void Poll();

  QString how_;
  QTimer poll_;
  QTimer giveUp_;
};

}  // namespace dravik::testing
