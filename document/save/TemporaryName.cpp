// SPDX-License-Identifier: BSD-2-Clause
#include "save/TemporaryName.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <type_traits>

namespace dravik {
namespace {

using Native = std::filesystem::path::string_type;
using Unit = Native::value_type;

constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view digits = "0123456789";
constexpr std::size_t randomLength = 6;

Native Widened(std::string_view text) {
  return Native(text.begin(), text.end());
}

// FNV-1a over the name's units: the same name always gives the same hash.
std::uint32_t Hash(const Native& name) {
  std::uint32_t hash = 2166136261u;
  for (const Unit unit : name) {
    hash ^= static_cast<std::uint32_t>(unit);
    hash *= 16777619u;
  }
  return hash;
}

// How many units of name can stay before `room`, not cutting a UTF-8
// sequence (POSIX) or a surrogate pair (Windows) in two.
std::size_t KeptLength(const Native& name, std::size_t room) {
  std::size_t length = std::min(room, name.size());
  const auto continues = [](Unit unit) {
    const auto value = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
    if constexpr (sizeof(Unit) == 1)
      return (value & 0xC0u) == 0x80u;
    else
      return value >= 0xDC00u && value <= 0xDFFFu;
  };
  while (length > 0 && length < name.size() && continues(name[length]))
    --length;
  return length;
}

}  // namespace

TemporaryName::TemporaryName(const std::filesystem::path& name) {
  const Native& whole = name.native();
  const Native tail = Widened(".dravik-");
  prefix_ = Widened(".");
  if (1 + whole.size() + tail.size() + randomLength <= nameLimit) {
    prefix_ += whole;
  } else {
    // ".<beginning>~<hash>.dravik-XXXXXX", 255 units at most.
    char hash[10];
    std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(Hash(whole)));
    const std::size_t room = nameLimit - 1 - 9 - tail.size() - randomLength;
    prefix_ += whole.substr(0, KeptLength(whole, room));
    prefix_ += Widened(hash);
  }
  prefix_ += tail;
}

std::filesystem::path TemporaryName::Fresh() const {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  Native name = prefix_;
  for (std::size_t count = 0; count < randomLength; ++count)
    name.push_back(static_cast<Unit>(letters[static_cast<std::size_t>(random() % letters.size())]));
  // At least one digit, so that no word a user names a file with
  // (".Form1.wxf.dravik-backup") is taken for one of these.
  name[prefix_.size() + static_cast<std::size_t>(random() % randomLength)] =
      static_cast<Unit>(digits[static_cast<std::size_t>(random() % digits.size())]);
  return std::filesystem::path(name);
}

bool TemporaryName::Matches(const std::filesystem::path& candidate) const {
  const Native& name = candidate.native();
  if (name.size() != prefix_.size() + randomLength || name.compare(0, prefix_.size(), prefix_) != 0)
    return false;
  bool digit = false;
  for (std::size_t index = prefix_.size(); index < name.size(); ++index) {
    const Unit unit = name[index];
    const auto value = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
    if (value > 0x7F || letters.find(static_cast<char>(value)) == std::string_view::npos)
      return false;
    digit = digit || digits.find(static_cast<char>(value)) != std::string_view::npos;
  }
  return digit;
}

}  // namespace dravik
