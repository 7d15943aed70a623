// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Document.h"
#include "FaultyFileSystem.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

namespace dravik {

// A document over a file system that records every call and fails the
// ones asked, with a fresh directory for its files: the parts of a test
// fixture that loads, compares or saves.
struct DocumentParts {
  TemporaryDirectory directory;
  FaultyFileSystem fileSystem;
  RecordingHost host;
  Document document{host, fileSystem};
};

}  // namespace dravik
