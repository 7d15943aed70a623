// SPDX-License-Identifier: BSD-2-Clause
#include "Resources.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStringList>

// Kept outside the namespace because Q_INIT_RESOURCE declares a global function at the point of
// use; inside dravik the name would resolve to a namespaced one and fail to link.
static void InitialiseCompiledResources() {
  Q_INIT_RESOURCE(dravik);
  Q_INIT_RESOURCE(dravik_version);
}

namespace dravik {
namespace resources {

void Initialise() {
  // The initialiser of a function-local static runs once, so repeated calls cost no more than a
  // check.
  static const bool done = [] {
    InitialiseCompiledResources();
    return true;
  }();
  (void)done;
}

QString Layout(QStringView name) {
  return QStringLiteral(":/layouts/") + name.toString() + QStringLiteral(".ui");
}

QString Description(QStringView name) {
  return QStringLiteral(":/descriptions/") + name.toString() + QStringLiteral(".json");
}

// Registers the resources itself, unlike Layout and Description, which build a path and open
// nothing.
QIcon Icon(int id) {
  Initialise();
  switch (id) {
    case 100:
      return QIcon(QStringLiteral(":/icons/dravik.svg"));
    case 102:
      return QIcon(QStringLiteral(":/icons/arrow-up.svg"));
    case 103:
      return QIcon(QStringLiteral(":/icons/arrow-down.svg"));
    default:
      return {};
  }
}

QIcon ToolBarImage(QStringView name) {
  Initialise();
  return QIcon(QStringLiteral(":/icons/") + name.toString() + QStringLiteral(".svg"));
}

}  // namespace resources

// "16.Garamond.Bold" splits into size 16, face Garamond and style Bold. A part that is absent or
// not understood leaves that property of the desktop font unchanged.
QFont FontFromDescriptor(QStringView descriptor) {
  const QList<QStringView> parts = descriptor.split(u'.');
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (parts.isEmpty())
    return font;
  bool isNumber = false;
  const int points = parts[0].toInt(&isNumber);
  // QFont accepts positive point sizes only, so zero, negative or non-numeric text keeps the
  // desktop's size.
  if (isNumber && points > 0)
    font.setPointSize(points);
  if (parts.size() > 1) {
    const QString face = parts[1].toString();
    if (face.compare(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive) != 0) {
      // Kept first, so a system that has the face uses it.
      font.setFamilies({face, QStringLiteral("serif")});
      font.setStyleHint(QFont::Serif);
    }
  }
  if (parts.size() > 2) {
    const QStringView style = parts[2];
    if (style.compare(u"Bold", Qt::CaseInsensitive) == 0)
      font.setBold(true);
    if (style.compare(u"Italic", Qt::CaseInsensitive) == 0)
      font.setItalic(true);
  }
  return font;
}

// Reads the palette at the call, so the result does not follow a later theme change. An invalid
// colour makes the TextLabel setters do nothing.
QColor ColorFromValue(int value) {
  switch (value) {
    case 4:
      return QColor(0x00, 0x00, 0x80);
    case 8:
    case 27:
      return QApplication::palette().color(QPalette::Window);
    default:
      return {};
  }
}

}  // namespace dravik
