// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::crash {

// What reaches the disk of a file system, and what a power loss may leave
// of it. Files and directories are kept apart, as on a real disk:
//
// - A file (a node) has durable bytes and cached bytes. Writes change the
//   cached bytes only; a flush makes them durable.
// - A directory has durable entries (name to node) and a list of pending
//   name operations (create, link, rename, remove) in the order they were
//   made. What a program sees is the durable entries with every pending
//   operation applied; a flush of the directory makes them all durable.
//
// A crash keeps the durable state, plus any prefix of each directory's
// pending operations (each operation whole: a rename is atomic), and of
// each file that a surviving name reaches, any subset of the blocks and of
// the size that changed since its last flush, blocks never written reading
// as zeros. Nothing else survives: a file's flush makes no name durable,
// a directory's flush no file's bytes.
//
// Plain strings for names and bytes, so that the model knows nothing of the
// seam it stands behind.
class DurabilityModel {
 public:
  using Node = std::size_t;
  // Names (directory and name joined by '/') to bytes: what a crash leaves.
  using State = std::map<std::string, std::string>;

  // Small, so that a form of a few hundred bytes spans several blocks and
  // every mix of them is tried.
  static constexpr std::size_t blockSize = 64;

  // A model whose every name and byte is durable: the disk as state left it.
  static DurabilityModel FromState(const State& state);

  Node NewNode();
  const std::string& Bytes(Node node) const { return nodes_.at(node).cached; }
  void WriteAt(Node node, std::size_t offset, std::string_view bytes);
  void FlushNode(Node node);

  // The names a program sees now.
  std::optional<Node> Find(const std::string& directory, const std::string& name) const;
  std::vector<std::string> Names(const std::string& directory) const;

  // Each false, nothing done, where the call of a real system fails: a
  // new name where one stands, a missing source.
  bool AddName(const std::string& directory, const std::string& name, Node node);
  bool Rename(const std::string& directory, const std::string& from, const std::string& to,
              bool replacing);
  bool Remove(const std::string& directory, const std::string& name);
  void FlushDirectory(const std::string& directory);

  // What a program sees now: every name and its cached bytes.
  State Now() const;
  // Every state a crash at this moment may leave, each once.
  std::set<State> CrashStates() const;

  bool operator==(const DurabilityModel&) const = default;

 private:
  struct FileNode {
    std::string durable;
    std::string cached;
    bool operator==(const FileNode&) const = default;
  };
  enum class Kind { add, rename, remove };
  struct Operation {
    Kind kind;
    std::string name;
    std::string to;  // a rename's new name
    Node node = 0;   // what an add names
    bool operator==(const Operation&) const = default;
  };
  using Entries = std::map<std::string, Node>;
  struct Folder {
    Entries durable;
    std::vector<Operation> pending;
    Entries live;
    bool operator==(const Folder&) const = default;
  };

  static void Apply(Entries& entries, const Operation& operation);
  std::vector<std::string> Variants(Node node) const;
  void AddStates(const std::vector<std::pair<std::string, Node>>& names, std::size_t index,
                 State& state, std::set<State>& states) const;

  std::vector<FileNode> nodes_;
  std::map<std::string, Folder> folders_;
};

}  // namespace dravik::crash
