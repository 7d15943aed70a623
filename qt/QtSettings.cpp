// SPDX-License-Identifier: BSD-2-Clause
#include "QtSettings.h"

#include <QSettings>

namespace dravik {
namespace {

// Keeps named text values in a QSettings, in the user's own store or in a given INI file; names
// and values are read as UTF-8, and each change is synced before the call returns.
QString Key(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QtSettings::QtSettings(const QString& file)
    : settings_(file.isEmpty() ? std::make_unique<QSettings>(
                                     QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("Dravik"), QStringLiteral("Dravik"))
                               : std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

QtSettings::~QtSettings() = default;

std::optional<std::string> QtSettings::Value(std::string_view name) const {
  const QVariant value = settings_->value(Key(name));
  // A missing name gives an invalid QVariant, which keeps it apart from a value stored as empty
  // text.
  if (!value.isValid())
    return std::nullopt;
  return value.toString().toStdString();
}

void QtSettings::SetValue(std::string_view name, std::string_view value) {
  settings_->setValue(Key(name), Key(value));
  // At once: a program killed later keeps what it had remembered.
  settings_->sync();
}

void QtSettings::Remove(std::string_view name) {
  settings_->remove(Key(name));
  settings_->sync();
}

}  // namespace dravik
