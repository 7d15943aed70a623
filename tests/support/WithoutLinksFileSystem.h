// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <system_error>

namespace dravik {

// The real file system, but with neither hard links nor renameat2's
// no-replace flag, answering as the real one does on exFAT through FUSE:
// a save makes its backup by copy there.
class WithoutLinksFileSystem final : public ForwardingFileSystem {
 public:
  WithoutLinksFileSystem() : ForwardingFileSystem(RealFileSystem::Instance()) {}

  std::error_code Link(Directory&, const Path&, const Path&) override {
    return std::make_error_code(std::errc::operation_not_permitted);
  }
  std::error_code RenameNoReplace(Directory&, const Path&, const Path&) override {
    return std::make_error_code(std::errc::not_supported);
  }
};

}  // namespace dravik
