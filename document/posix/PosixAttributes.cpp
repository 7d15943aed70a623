// SPDX-License-Identifier: BSD-2-Clause
#include "PosixAttributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define DRAVIK_HAS_XATTR 1
#endif

namespace dravik::posix {
namespace {

std::error_code LastError() {
  return {errno, std::system_category()};
}

#ifdef DRAVIK_HAS_XATTR
constexpr std::string_view accessListName = "system.posix_acl_access";

// The names of the file's extended attributes; empty where it has none or
// the file system keeps none.
std::optional<std::vector<std::string> > AttributeNames(int descriptor, std::error_code& error) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
    if (size < 0 && errno == ENOTSUP)
      return std::vector<std::string>{};
    if (size < 0) {
      error = LastError();
      return std::nullopt;
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(descriptor, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) {
      error = LastError();
      return std::nullopt;
    }
  }
  std::vector<std::string> list;
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.size(), start + std::strlen(names.data() + start));
    list.emplace_back(names.data() + start, end - start);
    start = end + 1;
  }
  return list;
}

// The value of one attribute into value: its size, or -1 (errno set).
ssize_t AttributeValue(int descriptor, const std::string& name, std::vector<char>& value) {
  for (;;) {
    ssize_t size = ::fgetxattr(descriptor, name.c_str(), nullptr, 0);
    if (size < 0)
      return size;
    value.resize(static_cast<std::size_t>(size));
    size = ::fgetxattr(descriptor, name.c_str(), value.data(), value.size());
    if (size >= 0 || errno != ERANGE)
      return size;
  }
}

// One attribute of from onto to: whether it arrived. Where one the copy
// needs did not, error says why.
bool CopyAttribute(int from, int to, const std::string& name, std::vector<char>& value,
                   std::error_code& error) {
  const ssize_t size = AttributeValue(from, name, value);
  const bool needed = name.starts_with("user.") || name.starts_with("system.posix_acl_");
  if (size < 0) {
    if (errno != ENODATA && needed)
      error = LastError();
    return false;
  }
  if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
    if (needed)
      error = LastError();
    return false;
  }
  return true;
}

// Every extended attribute of from, onto to. The user's own attributes and
// the access lists must arrive; the system's (security labels, trusted
// attributes) arrive where the saver may set them.
std::error_code CopyExtendedAttributes(int from, int to) {
  std::error_code error;
  const std::optional<std::vector<std::string> > names = AttributeNames(from, error);
  if (!names)
    return error;
  bool accessListCopied = false;
  std::vector<char> value;
  for (const std::string& name : *names) {
    const bool copied = CopyAttribute(from, to, name, value, error);
    if (error)
      return error;
    accessListCopied = accessListCopied || (copied && name == accessListName);
  }
  // An access list the directory handed down that the old file lacked.
  if (!accessListCopied && ::fremovexattr(to, accessListName.data()) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    return LastError();
  }
  return {};
}
#endif

}  // namespace

// Owner and group first (a change of owner clears the set-id bits), then the
// extended attributes (an access list sets the group bits), then the mode.
// An owner or group the saver may not give stays the saver's, and the
// set-id bit that went with it is dropped.
std::error_code CopyAttributes(int from, int to) {
  struct stat old {};
  struct stat fresh {};
  if (::fstat(from, &old) != 0 || ::fstat(to, &fresh) != 0)
    return LastError();
  bool ownerKept = fresh.st_uid == old.st_uid;
  bool groupKept = fresh.st_gid == old.st_gid;
  if (!ownerKept || !groupKept) {
    if (::fchown(to, old.st_uid, old.st_gid) == 0)
      ownerKept = groupKept = true;
    else if (!groupKept && ::fchown(to, static_cast<uid_t>(-1), old.st_gid) == 0)
      groupKept = true;
  }
#ifdef DRAVIK_HAS_XATTR
  if (const std::error_code error = CopyExtendedAttributes(from, to))
    return error;
#endif
  mode_t mode = old.st_mode & 07777;
  if (!ownerKept)
    mode &= ~static_cast<mode_t>(S_ISUID);
  if (!groupKept)
    mode &= ~static_cast<mode_t>(S_ISGID);
  if (::fchmod(to, mode) != 0)
    return LastError();
  return {};
}

}  // namespace dravik::posix
