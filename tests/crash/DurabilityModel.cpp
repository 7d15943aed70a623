// SPDX-License-Identifier: BSD-2-Clause
#include "DurabilityModel.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace dravik::crash {
namespace {

std::string Joined(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

// The view points into bytes and is valid while that string is unchanged. A string of 100 bytes
// has blocks of 64 and 36 bytes, and from index 2 on an empty one; the check is needed because
// substr throws when start lies past the end.
std::string_view Block(const std::string& bytes, std::size_t index) {
  const std::size_t start = index * DurabilityModel::blockSize;
  if (start >= bytes.size())
    return {};
  return std::string_view(bytes).substr(start, DurabilityModel::blockSize);
}

}  // namespace

// Splits at the last slash: "/forms/form.wxf" gives "/forms" and "form.wxf". Every name gets a
// node of its own, so names that shared one before a crash are separate files afterwards.
DurabilityModel DurabilityModel::FromState(const State& state) {
  DurabilityModel model;
  for (const auto& [joined, bytes] : state) {
    const std::size_t slash = joined.rfind('/');
    const std::string directory = joined.substr(0, slash);
    const Node node = model.NewNode();
    model.WriteAt(node, 0, bytes);
    // Both flushes are needed: without this one the bytes could still be lost in a crash, without
    // the directory's the name could.
    model.FlushNode(node);
    model.AddName(directory, joined.substr(slash + 1), node);
    model.FlushDirectory(directory);
  }
  return model;
}

// A node is an index into nodes_, which no method shrinks, so it stays valid after its last name
// is removed.
DurabilityModel::Node DurabilityModel::NewNode() {
  nodes_.emplace_back();
  return nodes_.size() - 1;
}

// Writing past the end fills the gap with zeros: 3 bytes at offset 5 of a 2-byte file make it 8
// bytes long, with zeros at 2 to 4. A write never shortens the file.
void DurabilityModel::WriteAt(Node node, std::size_t offset, std::string_view bytes) {
  std::string& cached = nodes_.at(node).cached;
  if (cached.size() < offset + bytes.size())
    cached.resize(offset + bytes.size(), '\0');
  std::copy(bytes.begin(), bytes.end(), cached.begin() + static_cast<std::ptrdiff_t>(offset));
}

void DurabilityModel::FlushNode(Node node) {
  FileNode& file = nodes_.at(node);
  file.durable = file.cached;
}

std::optional<DurabilityModel::Node> DurabilityModel::Find(const std::string& directory,
                                                           const std::string& name) const {
  const auto folder = folders_.find(directory);
  if (folder == folders_.end())
    return std::nullopt;
  const auto entry = folder->second.live.find(name);
  if (entry == folder->second.live.end())
    return std::nullopt;
  return entry->second;
}

std::vector<std::string> DurabilityModel::Names(const std::string& directory) const {
  std::vector<std::string> names;
  const auto folder = folders_.find(directory);
  if (folder == folders_.end())
    return names;
  for (const auto& entry : folder->second.live)
    names.push_back(entry.first);
  return names;
}

// Serves for creating a file and for a hard link, which is a second name added for the same node.
// The live entries change at once, the durable ones at the directory's flush.
bool DurabilityModel::AddName(const std::string& directory, const std::string& name, Node node) {
  Folder& folder = folders_[directory];
  if (folder.live.contains(name))
    return false;
  folder.pending.push_back({Kind::add, name, {}, node});
  Apply(folder.live, folder.pending.back());
  return true;
}

bool DurabilityModel::Rename(const std::string& directory, const std::string& from,
                             const std::string& to, bool replacing) {
  Folder& folder = folders_[directory];
  if (!folder.live.contains(from) || (!replacing && folder.live.contains(to)))
    return false;
  // Comes after the check for a missing source, so that still fails; a name renamed to itself adds
  // no pending operation and so no further crash states.
  if (from == to)
    return true;
  folder.pending.push_back({Kind::rename, from, to, 0});
  Apply(folder.live, folder.pending.back());
  return true;
}

// Drops the name but keeps the node, which another name or the durable entries may still reach.
bool DurabilityModel::Remove(const std::string& directory, const std::string& name) {
  Folder& folder = folders_[directory];
  if (!folder.live.contains(name))
    return false;
  folder.pending.push_back({Kind::remove, name, {}, 0});
  Apply(folder.live, folder.pending.back());
  return true;
}

void DurabilityModel::FlushDirectory(const std::string& directory) {
  Folder& folder = folders_[directory];
  // live is kept equal to durable with all of pending applied, so copying it gives the same result
  // as replaying the list.
  folder.durable = folder.live;
  folder.pending.clear();
}

// Used both for the live entries and for replaying a prefix in CrashStates. Operations must be
// applied in order from the durable entries, or at() may throw for a rename whose source is not
// there yet.
void DurabilityModel::Apply(Entries& entries, const Operation& operation) {
  switch (operation.kind) {
    case Kind::add:
      entries[operation.name] = operation.node;
      break;
    case Kind::rename: {
      const Node node = entries.at(operation.name);
      entries.erase(operation.name);
      entries[operation.to] = node;
      break;
    }
    case Kind::remove:
      entries.erase(operation.name);
      break;
  }
}

// Every content the node may have after a crash: each block and the size
// that differ from the durable ones, taken from the cache or not.
std::vector<std::string> DurabilityModel::Variants(Node node) const {
  const FileNode& file = nodes_.at(node);
  if (file.durable == file.cached)
    return {file.cached};
  const std::size_t longest = std::max(file.durable.size(), file.cached.size());
  std::vector<std::size_t> changed;
  for (std::size_t index = 0; index * blockSize < longest; ++index) {
    // Past the end of the shorter content its block is empty, so a block that was added or cut off
    // counts as changed.
    if (Block(file.durable, index) != Block(file.cached, index))
      changed.push_back(index);
  }
  const bool sizeChanged = file.durable.size() != file.cached.size();
  const std::size_t units = changed.size() + (sizeChanged ? 1 : 0);
  // Each unit doubles the number of variants; 16 already give 65536 for one node.
  if (units > 16)
    throw std::length_error("too many unflushed blocks to try every mix of them");
  std::vector<std::string> variants;
  // The low bits of mask pick the changed blocks, the bit above them the size. With nothing
  // durable and 100 bytes cached, blocks 0 and 1 and the size make 8 masks: 0 to 3 all give an
  // empty file, 5 gives 64 cached bytes and 36 zeros. CrashStates drops such repeats through its
  // set.
  for (std::size_t mask = 0; mask < (std::size_t{1} << units); ++mask) {
    const bool cachedSize = sizeChanged && (mask >> changed.size()) & 1;
    std::string bytes(cachedSize ? file.cached.size() : file.durable.size(), '\0');
    for (std::size_t index = 0; index * blockSize < bytes.size(); ++index) {
      const auto position = std::find(changed.begin(), changed.end(), index);
      const bool fromCache =
          position != changed.end() && (mask >> (position - changed.begin())) & 1;
      const std::string_view block = Block(fromCache ? file.cached : file.durable, index);
      // A cached block may reach past the size kept. If a file grew from 100 to 120 bytes and its
      // old size survives, block 1 has 56 bytes but room for 36.
      const std::size_t room = std::min(block.size(), bytes.size() - index * blockSize);
      std::copy_n(block.begin(), room,
                  bytes.begin() + static_cast<std::ptrdiff_t>(index * blockSize));
    }
    variants.push_back(std::move(bytes));
  }
  return variants;
}

DurabilityModel::State DurabilityModel::Now() const {
  State state;
  for (const auto& [path, folder] : folders_) {
    for (const auto& [name, node] : folder.live)
      state[Joined(path, name)] = nodes_.at(node).cached;
  }
  return state;
}

std::set<DurabilityModel::State> DurabilityModel::CrashStates() const {
  // Every mix of one prefix per directory.
  std::vector<std::pair<const std::string*, const Folder*>> folders;
  for (const auto& [path, folder] : folders_)
    folders.emplace_back(&path, &folder);
  // Counts like an odometer, one digit per directory, running from 0 to the number of its pending
  // operations. With 2 and 1 pending it goes (0,0), (1,0), (2,0), (0,1), (1,1), (2,1).
  std::vector<std::size_t> prefix(folders.size(), 0);
  std::set<State> states;
  for (;;) {
    std::vector<std::pair<std::string, Node>> names;
    for (std::size_t index = 0; index < folders.size(); ++index) {
      Entries entries = folders[index].second->durable;
      for (std::size_t step = 0; step < prefix[index]; ++step)
        Apply(entries, folders[index].second->pending[step]);
      for (const auto& [name, node] : entries)
        names.emplace_back(Joined(*folders[index].first, name), node);
    }
    State state;
    AddStates(names, 0, state, states);
    std::size_t index = 0;
    // Digits at their limit go back to 0 and carry to the next directory; a carry past the last
    // one means every mix was taken. Without directories this ends after one empty state.
    while (index < folders.size() && prefix[index] == folders[index].second->pending.size())
      prefix[index++] = 0;
    if (index == folders.size())
      break;
    ++prefix[index];
  }
  return states;
}

// Every mix of one variant per surviving name; two names of one node read
// the same bytes.
void DurabilityModel::AddStates(const std::vector<std::pair<std::string, Node>>& names,
                                std::size_t index, State& state, std::set<State>& states) const {
  if (index == names.size()) {
    states.insert(state);
    return;
  }
  const auto& [name, node] = names[index];
  // Choosing a variant afresh for a second name would give two hard links different bytes, which
  // one file cannot have.
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (names[earlier].second == node) {
      state[name] = state.at(names[earlier].first);
      AddStates(names, index + 1, state, states);
      state.erase(name);
      return;
    }
  }
  for (const std::string& bytes : Variants(node)) {
    state[name] = bytes;
    AddStates(names, index + 1, state, states);
  }
  // state is shared by the whole recursion, so the name is taken out again before the caller goes
  // on to its next variant.
  state.erase(name);
}

}  // namespace dravik::crash
