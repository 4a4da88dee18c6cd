// Reading the parts of a zip file, distrusting every number in it: the
// directory that the end record (zipendrecord.cpp) describes, the local
// header of each part, and that every byte of the archive has one reading;
// a part's bytes only when asked for.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "crc32.h"
#include "text.h"
#include "zip.h"

namespace {

ZipFault Fault(ZipProblem problem, std::string part = {},
               std::string other = {}) {
  return {problem, std::move(part), std::move(other)};
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether two part names are the same whatever the case of their ASCII
// letters, as a reader on a file system that ignores case finds them.
bool SameName(std::string_view a, std::string_view b) {
  return SameIgnoringCase(a, b);
}

// A name as the readers that keep names as C strings see it: up to its
// first NUL.
std::string_view CutAtNul(std::string_view name) {
  return name.substr(0, name.find('\0'));
}

bool NameBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return Lower(x) < Lower(y); });
}

}  // namespace

ZipFault ZipReader::Open(std::string_view archive) {
  archive_ = archive;
  parts_.clear();
  // An archive of no part starts with its end record.
  if (!StartsAsZip(archive) &&
      !(archive.size() >= 4 && Le32(archive, 0) == kEndOfDirectorySignature)) {
    return Fault(ZipProblem::kNotZip);
  }
  size_t end = 0;
  ZipFault fault = FindEndRecord(archive, end);
  if (fault.ok()) fault = ReadDirectory(end);
  for (size_t i = 0; fault.ok() && i < parts_.size(); ++i) {
    fault = CheckLocalHeader(parts_[i]);
  }
  if (fault.ok()) fault = CheckOneReading();
  if (!fault.ok()) parts_.clear();
  return fault;
}

ZipFault ZipReader::ReadDirectory(size_t end) {
  const std::string_view archive = archive_;
  const uint16_t disk = Le16(archive, end + 4);
  const uint16_t directory_disk = Le16(archive, end + 6);
  const uint16_t entries_here = Le16(archive, end + 8);
  const uint16_t entries = Le16(archive, end + kEndEntriesAt);
  const size_t directory_offset = Le32(archive, end + kEndDirectoryOffsetAt);
  const size_t directory_end =
      directory_offset + Le32(archive, end + kEndDirectorySizeAt);
  directory_begin_ = directory_offset;
  directory_end_ = directory_end;
  end_record_ = end;
  if (HasZip64Marks(archive, end) ||
      (end >= 20 && Le32(archive, end - 20) == kZip64LocatorSignature)) {
    return Fault(ZipProblem::kZip64);
  }
  if (disk != 0 || directory_disk != 0 || entries_here != entries) {
    return Fault(ZipProblem::kSeveralDisks);
  }
  if (entries > kMaxZipParts) {
    ZipFault fault = Fault(ZipProblem::kTooManyParts);
    fault.count = entries;
    return fault;
  }
  size_t at = directory_offset;
  for (uint16_t i = 0; i < entries; ++i) {
    if (directory_end - at < kCentralHeaderSize ||
        Le32(archive, at) != kCentralHeaderSignature) {
      return Fault(ZipProblem::kDirectoryCutShort);
    }
    ZipPart part;
    const uint16_t flags = Le16(archive, at + 8);
    part.method = Le16(archive, at + 10);
    part.crc = Le32(archive, at + 16);
    part.packed_size = Le32(archive, at + 20);
    part.size = Le32(archive, at + 24);
    const size_t name_size = Le16(archive, at + 28);
    const size_t record_size = kCentralHeaderSize + name_size +
                               Le16(archive, at + 30) + Le16(archive, at + 32);
    part.local_offset = Le32(archive, at + 42);
    if (directory_end - at < record_size) {
      return Fault(ZipProblem::kDirectoryCutShort);
    }
    part.name = std::string(archive.substr(at + kCentralHeaderSize, name_size));
    if (flags & (kEncryptedFlag | kStrongEncryptionFlag)) {
      return Fault(ZipProblem::kEncrypted);
    }
    if (part.packed_size == 0xFFFFFFFF || part.size == 0xFFFFFFFF ||
        part.local_offset == 0xFFFFFFFF) {
      return Fault(ZipProblem::kZip64);
    }
    parts_.push_back(std::move(part));
    at += record_size;
  }
  // The records counted fill the directory: a record past them would be
  // a part that a reader who trusts the directory's size reads, and this
  // one would not.
  if (at != directory_end) return Fault(ZipProblem::kDirectoryTooLong);
  return {};
}

ZipFault ZipReader::CheckLocalHeader(ZipPart& part) const {
  const size_t at = part.local_offset;
  if (at > archive_.size() || archive_.size() - at < kLocalHeaderSize ||
      Le32(archive_, at) != kLocalHeaderSignature) {
    return Fault(ZipProblem::kHeaderMissing, part.name);
  }
  const uint16_t flags = Le16(archive_, at + 6);
  if (flags & (kEncryptedFlag | kStrongEncryptionFlag)) {
    return Fault(ZipProblem::kEncrypted);
  }
  const size_t name_size = Le16(archive_, at + 26);
  const size_t data =
      at + kLocalHeaderSize + name_size + Le16(archive_, at + 28);
  if (data > archive_.size() ||
      archive_.substr(at + kLocalHeaderSize, name_size) != part.name) {
    return Fault(ZipProblem::kHeaderName, part.name);
  }
  if (Le16(archive_, at + 8) != part.method) {
    return Fault(ZipProblem::kHeaderMethod, part.name);
  }
  // The CRC and sizes, where the header has them; a header that leaves them
  // to the record after the data has zeros in their place.
  const bool later = (flags & kDataDescriptorFlag) != 0;
  const auto agrees = [later](uint32_t local, uint32_t central) {
    return local == central || (later && local == 0);
  };
  if (!agrees(Le32(archive_, at + 14), part.crc)) {
    return Fault(ZipProblem::kHeaderCrc, part.name);
  }
  if (!agrees(Le32(archive_, at + 18), part.packed_size) ||
      !agrees(Le32(archive_, at + 22), part.size)) {
    return Fault(ZipProblem::kHeaderSizes, part.name);
  }
  if (archive_.size() - data < part.packed_size) {
    return Fault(ZipProblem::kDataCutShort, part.name);
  }
  part.data_offset = data;
  part.end_offset = data + part.packed_size;
  if (later) {
    // CRC, packed and unpacked size, after a signature or not.
    size_t record = part.end_offset;
    if (archive_.size() - record >= 16 &&
        Le32(archive_, record) == kDataDescriptorSignature &&
        Le32(archive_, record + 4) == part.crc) {
      record += 4;
    }
    if (archive_.size() - record < 12 || Le32(archive_, record) != part.crc ||
        Le32(archive_, record + 4) != part.packed_size ||
        Le32(archive_, record + 8) != part.size) {
      return Fault(ZipProblem::kDescriptor, part.name);
    }
    part.end_offset = record + 12;
  }
  return {};
}

ZipFault ZipReader::CheckOneReading() const {
  std::vector<const ZipPart*> order;
  for (const ZipPart& part : parts_) order.push_back(&part);
  // Each part once, as the readers that cut a name at a NUL and find it in
  // any case see them; then no control character in any name.
  std::stable_sort(order.begin(), order.end(),
                   [](const ZipPart* a, const ZipPart* b) {
                     return NameBefore(CutAtNul(a->name), CutAtNul(b->name));
                   });
  for (size_t i = 1; i < order.size(); ++i) {
    const std::string_view name = CutAtNul(order[i]->name);
    if (SameName(CutAtNul(order[i - 1]->name), name)) {
      return Fault(ZipProblem::kNameTwice, std::string(name));
    }
  }
  for (const ZipPart& part : parts_) {
    if (std::any_of(part.name.begin(), part.name.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) {
      return Fault(ZipProblem::kControlInName, part.name);
    }
  }
  // No part where another is, nor in the directory; and no byte that is
  // none of them, where a reader that goes through the local headers one
  // after another would find a part that the directory does not list.
  std::sort(order.begin(), order.end(), [](const ZipPart* a, const ZipPart* b) {
    return a->local_offset < b->local_offset;
  });
  size_t covered = 0;  // The parts so far cover the bytes up to here.
  for (size_t i = 0; i < order.size(); ++i) {
    const ZipPart& part = *order[i];
    if (i + 1 < order.size() && part.end_offset > order[i + 1]->local_offset) {
      return Fault(ZipProblem::kOverlap, part.name, order[i + 1]->name);
    }
    if (part.local_offset < directory_end_ &&
        part.end_offset > directory_begin_) {
      return Fault(ZipProblem::kOverlapsDirectory, part.name);
    }
    if (part.local_offset != covered) return Fault(ZipProblem::kUncovered);
    covered = part.end_offset;
  }
  if (covered != directory_begin_ || directory_end_ != end_record_) {
    return Fault(ZipProblem::kUncovered);
  }
  return {};
}

const ZipPart* ZipReader::Find(std::string_view name) const {
  const auto part =
      std::find_if(parts_.begin(), parts_.end(),
                   [name](const ZipPart& p) { return SameName(p.name, name); });
  return part == parts_.end() ? nullptr : &*part;
}

bool ZipReader::Has(std::string_view name) const {
  return Find(name) != nullptr;
}

ZipFault ZipReader::Extract(std::string_view name, size_t max_size,
                            UnpackedPart& out) const {
  out = UnpackedPart();
  const ZipPart* const part = Find(name);
  const std::string named(name);
  if (part == nullptr) return Fault(ZipProblem::kMissing, named);
  if (part->method != kStored && part->method != kDeflated) {
    return Fault(ZipProblem::kMethod, named);
  }
  if (part->size > max_size) {
    ZipFault fault = Fault(ZipProblem::kTooLarge, named);
    fault.count = part->size;
    fault.limit = max_size;
    return fault;
  }
  const std::string_view packed =
      archive_.substr(part->data_offset, part->packed_size);
  if (part->method == kStored) {
    if (part->packed_size != part->size) {
      return Fault(ZipProblem::kSizesDiffer, named);
    }
    out.data_ = std::make_unique_for_overwrite<char[]>(packed.size() + 1);
    std::memcpy(out.data_.get(), packed.data(), packed.size());
    out.size_ = packed.size();
  } else {
    // Inflates into exactly the size the directory gives, and not a byte
    // more: a part that claims to be small and unpacks large is refused.
    out.data_ = std::make_unique_for_overwrite<char[]>(size_t{part->size} + 1);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
      out = UnpackedPart();
      return Fault(ZipProblem::kNotUnpacked, named);
    }
    stream.next_in =
        reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data_.get());
    stream.avail_out = static_cast<uInt>(size_t{part->size} + 1);
    const int status = inflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != part->size) {
      out = UnpackedPart();
      return Fault(ZipProblem::kWrongSize, named);
    }
    out.size_ = produced;
  }
  out.data_[out.size_] = '\0';
  if (Crc32(0, out.view()) != part->crc) {
    out = UnpackedPart();
    return Fault(ZipProblem::kWrongCrc, named);
  }
  return {};
}
