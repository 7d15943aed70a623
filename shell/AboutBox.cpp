/*
 * Fills the about dialog with its controls, styles them and ends the dialog. RunAboutBox creates
 * the box over its parent; the create event then runs CreateHandler, which makes, binds and styles
 * the controls before showing the window. A click on OK, or Escape through the cancel button,
 * reaches OkHandler, while the close event goes to BaseClose. The destroy event releases the
 * controls, so code may use them only between those two events.
 */
#include "AboutBox.h"

#include "Application.h"
#include "Resources.h"

#include <new>

namespace dravik {
namespace {

constexpr HandlerTableEntry<AboutBox> baseTable[] = {
    {Event::create, &AboutBox::CreateHandler},
    {Event::close, &AboutBox::BaseClose},
    {Event::destroy, &AboutBox::DestroyHandler},
};

constexpr HandlerTableEntry<AboutBox> okButtonTable[] = {
    {Event::click, &AboutBox::OkHandler},
};

// These numbers must equal the "controlId" properties in the layout; a control whose id is not
// found stays unbound and its setters do nothing.
enum ControlId {
  pictureId = 101,
  productNameId = 102,
  versionId = 103,
  commentsId = 104,
  okId = 105,
  makerLineId = 106
};
constexpr int programIcon = 100;

}  // namespace

__AboutBox_Base::__AboutBox_Base() {
  AttachHandlerTable(baseTable, *this);
}

__AboutBox_Base::~__AboutBox_Base() {
  // Detached first, because the AboutBox part of the object is already gone here and its handlers
  // must not run on it.
  DetachHandlerTable(baseTable);
  if (Exists())
    Destroy();
}

bool __AboutBox_Base::BaseClose(EventGenerator& /*source*/, EventData& /*data*/) {
  return BaseCloseHandler(*this);
}

AboutBox::~AboutBox() {
  // While the handlers still exist, so the destroy handler runs.
  if (Exists())
    Destroy();
}

bool AboutBox::CreateHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  Center();
  pictb_Product = std::make_unique<PictureBox>();
  label_ProductName = std::make_unique<TextLabel>();
  label_Version = std::make_unique<TextLabel>();
  label_Comments = std::make_unique<TextLabel>();
  cb_OK = std::make_unique<PushButton>();
  label_1 = std::make_unique<TextLabel>();

  SetFont(FontFromDescriptor(u"10.MS Sans Serif"));
  SetName(QStringLiteral("AboutBox"));

  // Binding comes before the styling below, since the setters act on the bound widget and skip an
  // unbound control.
  pictb_Product->Create(*this, pictureId);
  label_ProductName->Create(*this, productNameId);
  label_Version->Create(*this, versionId);
  label_Comments->Create(*this, commentsId);
  cb_OK->Create(*this, okId);
  label_1->Create(*this, makerLineId);

  pictb_Product->SetIcon(programIcon);
  pictb_Product->SetName(QStringLiteral("pictb_Product"));

  label_ProductName->SetFont(FontFromDescriptor(u"16.Garamond.Bold"));
  label_ProductName->SetBackColor(ColorFromValue(27));
  label_ProductName->SetForeColor(ColorFromValue(4));
  label_ProductName->SetName(QStringLiteral("label_ProductName"));

  label_Version->SetFont(FontFromDescriptor(u"8.MS Sans Serif"));
  label_Version->SetBackColor(ColorFromValue(8));
  label_Version->SetName(QStringLiteral("label_Version"));

  label_Comments->SetName(QStringLiteral("label_Comments"));

  cb_OK->SetPressed(false);
  // Makes Escape click this button, so the key takes the same path through OkHandler as the mouse.
  cb_OK->SetCancel(true);
  cb_OK->SetName(QStringLiteral("cb_OK"));

  label_1->SetFont(FontFromDescriptor(u"9.Times New Roman"));
  label_1->SetBackColor(ColorFromValue(27));
  label_1->SetForeColor(ColorFromValue(4));
  label_1->SetName(QStringLiteral("label_1"));

  cb_OK->AttachHandlerTable(okButtonTable, *this);
  SetVisible(true);
  return false;
}

bool AboutBox::DestroyHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  // The button is null when the create handler never ran; otherwise its table is detached while
  // the button still exists.
  if (cb_OK)
    cb_OK->DetachHandlerTable(okButtonTable);
  pictb_Product.reset();
  label_ProductName.reset();
  label_Version.reset();
  label_Comments.reset();
  cb_OK.reset();
  label_1.reset();
  return false;
}

bool AboutBox::OkHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  Dismiss(1);
  return false;
}

void RunAboutBox(Window& parent) {
  // The box is deleted when this function returns, which relies on Create coming back only after
  // the modal dialog has ended.
  std::unique_ptr<AboutBox> box(new (std::nothrow) AboutBox);
  if (!box)
    return;
  box->Create(resources::Layout(u"ID_AboutBox"), &parent);
}

}  // namespace dravik
