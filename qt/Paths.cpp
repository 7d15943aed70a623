// SPDX-License-Identifier: BSD-2-Clause
#include "Paths.h"

#include <QFile>

namespace dravik {

// Converts file names between QString and filesystem paths: by wide strings on Windows, elsewhere
// by the bytes QFile encodes and decodes, with their length passed along so that no terminator is
// searched for.
std::filesystem::path ToPath(const QString& name) {
#ifdef _WIN32
  return std::filesystem::path(name.toStdWString());
#else
  const QByteArray bytes = QFile::encodeName(name);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

QString FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.wstring());
#else
  const std::string& bytes = path.native();
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
#endif
}

}  // namespace dravik
