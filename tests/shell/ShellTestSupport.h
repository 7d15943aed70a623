#pragma once

#include "Form1.h"
#include "ModalParts.h"
#include "ProjectsDirectory.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QToolButton;

namespace dravik::testing {

// A registry of fixed keys; LocalPath puts "/wine/" before the Windows path.
class FakeRegistry final : public RegistryKeyStore {
 public:
  // keyPath -> (value name -> value)
  std::map<std::string, std::map<std::string, std::string>> keys;

  bool HasKey(std::string_view keyPath) const override;
  std::optional<std::string> StringValue(std::string_view keyPath,
                                         std::string_view valueName) const override;
  std::filesystem::path LocalPath(std::string_view windowsPath) const override;
};

// Modal parts that show nothing: messages are recorded, the open dialog
// answers from a queue (cancelled when empty), the about box is counted, or
// run for real when runRealAboutBox is set.
class RecordingModalParts final : public ModalParts {
 public:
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
  std::vector<OpenRequest> openRequests;
  std::deque<std::optional<QString>> openAnswers;
  int aboutBoxes = 0;
  bool runRealAboutBox = false;

  void ShowStopMessage(QWidget* owner, const QString& caption, const QString& text) override;
  std::optional<QString> PromptForOpen(const OpenFileDialog& dialog) override;
  void ShowAboutBox(Window& parent) override;

  QStringList MessageTexts() const;
};

// A main window created from the built-in layout over fake parts.
struct TestWindow {
  FakeRegistry registry;
  RecordingModalParts modalParts;
  std::unique_ptr<Form1> form;

  TestWindow();
  Form1& operator*() { return *form; }
  Form1* operator->() { return form.get(); }

  // Open through the menu, the open dialog answering path.
  void Open(const std::filesystem::path& path);
};

// What the user sees of the commands, for whole comparison.
struct CommandStates {
  bool saveEnabled;
  bool sortEnabled;
  bool saveButtonEnabled;
  bool sortButtonEnabled;
  bool sortChecked;
  bool sortButtonChecked;
  friend bool operator==(const CommandStates&, const CommandStates&) = default;
};
CommandStates StatesOf(Form1& form);
QString Describe(const CommandStates& states);

// The list as the view shows it, and the selected row (-1 for none).
QStringList ShownNames(Form1& form);
int ShownSelection(Form1& form);
// The tool bar button at index, as the user clicks it.
QToolButton* ToolBarButton(Form1& form, int index);

// A small form: header, then Form1(), zeta() with prototype, ~Form1(),
// Beta() with prototype. File order and sorted order differ.
std::string SampleForm();
QStringList SampleFileOrder();
QStringList SampleSortedOrder();
// The function names of the begin lines of a file, in file order.
QStringList BeginLineNames(const std::filesystem::path& path);
QString QPath(const std::filesystem::path& path);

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

  std::optional<Seen> seen;
  bool gaveUp = false;

 private:
  void Poll();

  QString how_;
  QTimer poll_;
  QTimer giveUp_;
};

}  // namespace dravik::testing
