// SPDX-License-Identifier: BSD-2-Clause
#include "SimulatedFileSystem.h"

#include <algorithm>

namespace dravik::crash {
namespace {

// Answers the file system calls of a save from a DurabilityModel, which holds the names and bytes.
// An open file keeps only a node, a position and a closed flag, so handles on one node see each
// other's writes. File system calls, and a file's writes, syncs and closes, are announced to the
// observer before they act, so it sees the model as it stood before. The abilities decide which
// calls fail as unsupported.
std::string DirectoryOf(const std::filesystem::path& path) {
  return path.parent_path().generic_string();
}

// Folders in the path are dropped: /forms/form.wxf gives form.wxf, and DirectoryOf gives /forms.
std::string NameOf(const std::filesystem::path& path) {
  return path.filename().generic_string();
}

std::error_code Missing() {
  return std::make_error_code(std::errc::no_such_file_or_directory);
}

std::error_code Taken() {
  return std::make_error_code(std::errc::file_exists);
}

// Only remembers its path; the entries stay in the model, looked up by KeyOf.
class SimulatedDirectory final : public Directory {
 public:
  explicit SimulatedDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& Path() const override { return path_; }

 private:
  std::filesystem::path path_;
};

// Must spell a folder as DirectoryOf does, since the model finds folders by string: a directory
// opened as "/forms/" would not be the "/forms" that OpenForReading looks in.
std::string KeyOf(Directory& directory) {
  return directory.Path().generic_string();
}

// An open node of the model, read and written at a position of its own.
class SimulatedFile final : public File {
 public:
  // The model and the observer are held by reference and must outlive the file. An observer set or
  // cleared later therefore also applies to files already open.
  SimulatedFile(DurabilityModel& model, DurabilityModel::Node node,
                const SimulatedFileSystem::Observer& observer)
      : model_(model), node_(node), observer_(observer) {}

  // Returns the count read, 0 at the end and -1 once closed. It is not announced, as reading
  // changes nothing on the disk.
  std::int64_t Read(std::span<char> buffer) override {
    if (closed_)
      return -1;
    const std::string& bytes = model_.Bytes(node_);
    // SeekTo may have gone past the end; without this test the unsigned subtraction below would
    // wrap.
    if (position_ >= bytes.size())
      return 0;
    // With 100 bytes, position 64 and a buffer of 64, this gives 36.
    const std::size_t count = std::min(buffer.size(), bytes.size() - position_);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return static_cast<std::int64_t>(count);
  }
  bool Write(std::span<const char> data) override {
    Announce("File::Write");
    if (closed_)
      return false;
    // Changes the cached bytes only; a crash may lose any of them until Sync.
    model_.WriteAt(node_, position_, std::string_view(data.data(), data.size()));
    position_ += data.size();
    return true;
  }
  bool SeekTo(std::int64_t offset) override {
    if (closed_ || offset < 0)
      return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
  }
  bool Sync() override {
    Announce("File::Sync");
    if (closed_)
      return false;
    // Makes the bytes durable but not the name, which needs SyncDirectory.
    model_.FlushNode(node_);
    return true;
  }
  bool Close() override {
    Announce("File::Close");
    // A second close fails. Closing flushes nothing, so unsynced bytes stay at risk.
    if (closed_)
      return false;
    closed_ = true;
    return true;
  }
  std::error_code Error() const override {
    return closed_ ? std::make_error_code(std::errc::bad_file_descriptor) : std::error_code();
  }

  DurabilityModel::Node Node() const { return node_; }

 private:
  void Announce(std::string_view call) const {
    if (observer_)
      observer_(call);
  }

  DurabilityModel& model_;
  DurabilityModel::Node node_;
  const SimulatedFileSystem::Observer& observer_;
  std::size_t position_ = 0;
  bool closed_ = false;
};

// Null where the file is of another class; Status and SameFile test for that.
const SimulatedFile* Simulated(File& file) {
  return dynamic_cast<const SimulatedFile*>(&file);
}

}  // namespace

void SimulatedFileSystem::Announce(std::string_view call) const {
  if (observer_)
    observer_(call);
}

// Shared by OpenForReading and OpenForSaving, which announce themselves, so an open is announced
// once and under the caller's name.
Result<std::unique_ptr<File>> SimulatedFileSystem::Open(const std::string& directory,
                                                        const std::string& name) {
  const std::optional<DurabilityModel::Node> node = model_.Find(directory, name);
  if (!node)
    return Missing();
  return std::unique_ptr<File>(std::make_unique<SimulatedFile>(model_, *node, observer_));
}

Result<std::unique_ptr<File>> SimulatedFileSystem::OpenForReading(const Path& path) {
  Announce("OpenForReading");
  return Open(DirectoryOf(path), NameOf(path));
}

// No save writes through it; the crash tests give it nothing to do.
Result<std::unique_ptr<File>> SimulatedFileSystem::OpenForWriting(const Path&) {
  Announce("OpenForWriting");
  return std::make_error_code(std::errc::not_supported);
}

// The simulated disk has no links.
Result<FileSystem::Path> SimulatedFileSystem::ResolveLinks(const Path& path) {
  Announce("ResolveLinks");
  return path;
}

// Succeeds for any path; a folder the model lacks shows only when a name is looked up in it.
Result<std::unique_ptr<Directory>> SimulatedFileSystem::OpenDirectory(const Path& path) {
  Announce("OpenDirectory");
  return std::unique_ptr<Directory>(std::make_unique<SimulatedDirectory>(path));
}

Result<std::unique_ptr<File>> SimulatedFileSystem::OpenForSaving(Directory& directory,
                                                                 const Path& name) {
  Announce("OpenForSaving");
  return Open(KeyOf(directory), NameOf(name));
}

Result<std::unique_ptr<File>> SimulatedFileSystem::CreateExclusive(Directory& directory,
                                                                   const Path& name) {
  Announce("CreateExclusive");
  // The node must exist before a name can point to it. Where the name is taken, the node stays
  // nameless and so appears in no crash state.
  const DurabilityModel::Node node = model_.NewNode();
  if (!model_.AddName(KeyOf(directory), NameOf(name), node))
    return Taken();
  return std::unique_ptr<File>(std::make_unique<SimulatedFile>(model_, node, observer_));
}

std::error_code SimulatedFileSystem::Lock(File&) {
  Announce("Lock");
  return {};
}

// Nothing but the save touches the simulated disk: the times never change.
Result<FileStatus> SimulatedFileSystem::Status(File& file) {
  Announce("Status");
  const SimulatedFile* open = Simulated(file);
  if (!open)
    return std::make_error_code(std::errc::bad_file_descriptor);
  FileStatus status;
  status.device = 1;
  // Derived from the node, so two hard links to one file report the same inode: node 0 gives 1
  // under either name.
  status.inode = open->Node() + 1;
  // The size a program sees, unflushed writes included.
  status.size = static_cast<std::int64_t>(model_.Bytes(open->Node()).size());
  return status;
}

// Compares nodes, not names: true for a second link to the open file, false once another file was
// renamed over the name. A missing name is false, not an error.
Result<bool> SimulatedFileSystem::SameFile(File& file, Directory& directory, const Path& name) {
  Announce("SameFile");
  const std::optional<DurabilityModel::Node> node = model_.Find(KeyOf(directory), NameOf(name));
  const SimulatedFile* open = Simulated(file);
  return node && open && open->Node() == *node;
}

std::error_code SimulatedFileSystem::CopyAttributes(File&, File&) {
  Announce("CopyAttributes");
  return {};
}

Result<bool> SimulatedFileSystem::Exists(Directory& directory, const Path& name) {
  Announce("Exists");
  return model_.Find(KeyOf(directory), NameOf(name)).has_value();
}

Result<std::vector<FileSystem::Path>> SimulatedFileSystem::Names(Directory& directory) {
  Announce("Names");
  std::vector<Path> names;
  for (const std::string& name : model_.Names(KeyOf(directory)))
    names.emplace_back(name);
  return names;
}

// The model holds files only, in folders that never move.
Result<EntryKind> SimulatedFileSystem::KindOf(Directory& directory, const Path& name) {
  Announce("KindOf");
  return model_.Find(KeyOf(directory), NameOf(name)) ? EntryKind::file : EntryKind::none;
}

Result<std::unique_ptr<Directory>> SimulatedFileSystem::OpenSubdirectory(Directory&, const Path&) {
  Announce("OpenSubdirectory");
  return std::make_error_code(std::errc::not_a_directory);
}

Result<bool> SimulatedFileSystem::AtItsPath(Directory&) {
  Announce("AtItsPath");
  return true;
}

// Takes away one name; another link to the node keeps its bytes reachable. The removal is pending
// until SyncDirectory.
std::error_code SimulatedFileSystem::Remove(Directory& directory, const Path& name) {
  Announce("Remove");
  return model_.Remove(KeyOf(directory), NameOf(name)) ? std::error_code() : Missing();
}

std::error_code SimulatedFileSystem::RenameNoReplace(Directory& directory, const Path& from,
                                                     const Path& to) {
  Announce("RenameNoReplace");
  if (!abilities_.renameNoReplace)
    return std::make_error_code(std::errc::not_supported);
  const std::string key = KeyOf(directory);
  // Rename returns false both for a missing source and for a taken target; looking for the source
  // first tells the two apart.
  if (!model_.Find(key, NameOf(from)))
    return Missing();
  return model_.Rename(key, NameOf(from), NameOf(to), false) ? std::error_code() : Taken();
}

// Adds a second name for the same node and copies no bytes, so bytes not yet synced are at risk
// under both names.
std::error_code SimulatedFileSystem::Link(Directory& directory, const Path& from, const Path& to) {
  Announce("Link");
  if (!abilities_.hardLinks)
    return std::make_error_code(std::errc::operation_not_permitted);
  const std::string key = KeyOf(directory);
  const std::optional<DurabilityModel::Node> node = model_.Find(key, NameOf(from));
  if (!node)
    return Missing();
  return model_.AddName(key, NameOf(to), *node) ? std::error_code() : Taken();
}

// With replacing allowed, a taken target is no obstacle, so a failure means the source is missing.
std::error_code SimulatedFileSystem::RenameReplacing(Directory& directory, const Path& from,
                                                     const Path& to) {
  Announce("RenameReplacing");
  return model_.Rename(KeyOf(directory), NameOf(from), NameOf(to), true) ? std::error_code()
                                                                         : Missing();
}

std::error_code SimulatedFileSystem::ReplaceKeepingAttributes(Directory& directory,
                                                              const Path& replacement,
                                                              const Path& target) {
  Announce("ReplaceKeepingAttributes");
  if (!abilities_.replaceFile)
    return std::make_error_code(std::errc::not_supported);
  // ReplaceFile replaces a file; it puts none where there is none.
  const std::string key = KeyOf(directory);
  // Needed because the replacing rename below would also succeed without a target.
  if (!model_.Find(key, NameOf(target)))
    return Missing();
  return model_.Rename(key, NameOf(replacement), NameOf(target), true) ? std::error_code()
                                                                       : Missing();
}

// Makes the folder's pending name operations durable, but no file's bytes: a file renamed and not
// synced may keep its new name after a crash and read as zeros.
std::error_code SimulatedFileSystem::SyncDirectory(Directory& directory) {
  Announce("SyncDirectory");
  model_.FlushDirectory(KeyOf(directory));
  return {};
}

}  // namespace dravik::crash
