// The end record of a zip file, searched for on its own, as miniz keeps the
// search apart: the one place near the end that parses as an end record.

#include <cstring>

#include "zip.h"

namespace {

// The most a comment may hold.
constexpr size_t kMaxComment = 0xFFFF;

ZipFault Fault(ZipProblem problem) { return {problem, {}, {}}; }

// Whether the bytes at `at` parse as an end record, as a reader that
// searches for the signature would take them: the record and its comment
// within the file, and a directory where it says (one that begins with a
// directory record, or none of no parts), or the marks of zip64, whose
// own records say where it is.
bool ParsesAsEndRecord(std::string_view archive, size_t at) {
  if (Le32(archive, at) != kEndOfDirectorySignature ||
      Le16(archive, at + kEndCommentSizeAt) >
          archive.size() - at - kEndOfDirectorySize) {
    return false;
  }
  if (HasZip64Marks(archive, at)) return true;
  const size_t size = Le32(archive, at + kEndDirectorySizeAt);
  const size_t offset = Le32(archive, at + kEndDirectoryOffsetAt);
  if (offset > at || size > at - offset) return false;
  if (size == 0) return Le16(archive, at + kEndEntriesAt) == 0;
  return size >= kCentralHeaderSize &&
         Le32(archive, offset) == kCentralHeaderSignature;
}

}  // namespace

bool HasZip64Marks(std::string_view archive, size_t at) {
  return Le16(archive, at + kEndEntriesAt) == 0xFFFF ||
         Le32(archive, at + kEndDirectorySizeAt) == 0xFFFFFFFF ||
         Le32(archive, at + kEndDirectoryOffsetAt) == 0xFFFFFFFF;
}

ZipFault FindEndRecord(std::string_view archive, size_t& end) {
  if (archive.size() < kEndOfDirectorySize) {
    return Fault(ZipProblem::kEndsTooSoon);
  }
  const size_t last = archive.size() - kEndOfDirectorySize;
  const size_t lowest = last > kMaxComment ? last - kMaxComment : 0;
  const char* const data = archive.data();
  bool found = false;
  for (const char* p = data + lowest;
       (p = static_cast<const char*>(std::memchr(
            p, 'P', static_cast<size_t>(data + last + 1 - p)))) != nullptr;
       ++p) {
    const size_t at = static_cast<size_t>(p - data);
    if (!ParsesAsEndRecord(archive, at)) continue;
    if (found) return Fault(ZipProblem::kTwoEndRecords);
    found = true;
    end = at;
    if (at == last) break;
  }
  if (!found) {
    // A record whose comment reaches the end, but whose directory is not
    // where it says, is a directory elsewhere.
    for (size_t at = last + 1; at-- > lowest;) {
      if (Le32(archive, at) == kEndOfDirectorySignature &&
          Le16(archive, at + kEndCommentSizeAt) == last - at) {
        return Fault(ZipProblem::kDirectoryElsewhere);
      }
    }
    return Fault(ZipProblem::kNoEndRecord);
  }
  if (Le16(archive, end + kEndCommentSizeAt) != last - end) {
    return Fault(ZipProblem::kAfterEndRecord);
  }
  return {};
}
