// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <QString>

#include <filesystem>

namespace dravik {

// A file name as Qt shows it, as the path the document opens, and back;
// every name the system can hold survives both ways.
std::filesystem::path ToPath(const QString& name);
QString FromPath(const std::filesystem::path& path);

}  // namespace dravik
