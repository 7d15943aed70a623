// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringView>

namespace dravik {

// The program's built-in resources: window layouts, the menu and tool bar
// descriptions and the icons, all compiled into the executable.
namespace resources {

// Makes the compiled-in resources reachable; safe to call more than once.
void Initialise();

// ":/layouts/<name>.ui", for instance Layout(u"ID_Form1").
QString Layout(QStringView name);
// ":/descriptions/<name>.json".
QString Description(QStringView name);
// An icon of the program by number (100 the program, 102 and 103 the
// arrows); a null icon for any other number.
QIcon Icon(int id);
// A tool bar picture by name ("open", "save", "sort").
QIcon ToolBarImage(QStringView name);

}  // namespace resources

// A font from a descriptor "points.face[.style]" such as "16.Garamond.Bold".
// Faces this system lacks map to the nearest kind it has: "MS Sans Serif" to
// the desktop's own user-interface font, the Windows serif faces to a serif.
QFont FontFromDescriptor(QStringView descriptor);

// The colour a number of the original colour table stands for: 4 dark blue
// text, 8 and 27 the face colour of a dialog. Invalid for other numbers.
QColor ColorFromValue(int value);

}  // namespace dravik
