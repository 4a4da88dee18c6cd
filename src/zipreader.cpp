// Reading the parts of a zip file, distrusting every number in it.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "crc32.h"
#include "zip.h"

namespace {

uint16_t Get16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t Get32(std::string_view bytes, size_t at) {
  return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether two part names are the same to a workbook's reader, which finds
// a part whatever the case of its ASCII letters.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool NameBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return Lower(x) < Lower(y); });
}

std::string Size(size_t bytes) {
  return bytes % (1024 * 1024) == 0
             ? std::to_string(bytes / (1024 * 1024)) + " MiB"
             : std::to_string(bytes) + " bytes";
}

}  // namespace

bool ZipReader::Fail(std::string problem) {
  problem_ = std::move(problem);
  return false;
}

bool ZipReader::Open(std::string_view archive) {
  archive_ = archive;
  parts_.clear();
  // An archive of no part starts with its end record.
  if (!StartsAsZip(archive) &&
      !(archive.size() >= 4 && Get32(archive, 0) == kEndOfDirectorySignature)) {
    return Fail("it is not a zip file, as a spreadsheet's .xlsx is");
  }
  // The end record is the last 22 bytes but for a comment of up to 64 KiB.
  if (archive.size() < kEndOfDirectorySize) {
    return Fail("the zip file is damaged: it ends too soon");
  }
  size_t end = archive.size() - kEndOfDirectorySize;
  const size_t lowest =
      archive.size() > kEndOfDirectorySize + 0xFFFF
          ? archive.size() - kEndOfDirectorySize - 0xFFFF
          : 0;
  // The end record's comment reaches the end of the file: a signature
  // inside a comment is no second end record.
  while (Get32(archive, end) != kEndOfDirectorySignature ||
         size_t{Get16(archive, end + 20)} !=
             archive.size() - end - kEndOfDirectorySize) {
    if (end == lowest) {
      return Fail("the zip file is damaged: its directory is missing");
    }
    --end;
  }
  // And only one record does: a second one, in the comment of the first,
  // would be another reading of the file.
  for (const char* p = archive.data() + lowest;
       (p = static_cast<const char*>(
            std::memchr(p, 'P', archive.data() + end - p))) != nullptr;
       ++p) {
    const size_t other = static_cast<size_t>(p - archive.data());
    if (Get32(archive, other) == kEndOfDirectorySignature &&
        size_t{Get16(archive, other + 20)} ==
            archive.size() - other - kEndOfDirectorySize) {
      return Fail("the zip file is damaged: it has two end records");
    }
  }
  const uint16_t disk = Get16(archive, end + 4);
  const uint16_t directory_disk = Get16(archive, end + 6);
  const uint16_t entries_here = Get16(archive, end + 8);
  const uint16_t entries = Get16(archive, end + 10);
  const uint32_t directory_size = Get32(archive, end + 12);
  const uint32_t directory_offset = Get32(archive, end + 16);
  if (entries == 0xFFFF || directory_size == 0xFFFFFFFF ||
      directory_offset == 0xFFFFFFFF ||
      (end >= 20 && Get32(archive, end - 20) == kZip64LocatorSignature)) {
    return Fail("it is a zip64 file, which no spreadsheet of 512 stations "
                "needs");
  }
  if (disk != 0 || directory_disk != 0 || entries_here != entries) {
    return Fail("it is a zip file spread over several disks");
  }
  if (entries > kMaxZipParts) {
    return Fail("the zip file has " + std::to_string(entries) +
                " parts, far more than a spreadsheet has");
  }
  if (directory_offset > end || directory_size > end - directory_offset) {
    return Fail("the zip file is damaged: its directory is out of place");
  }
  size_t at = directory_offset;
  const size_t directory_end = directory_offset + size_t{directory_size};
  for (uint16_t i = 0; i < entries; ++i) {
    if (directory_end - at < kCentralHeaderSize ||
        Get32(archive, at) != kCentralHeaderSignature) {
      return Fail("the zip file is damaged: its directory is cut short");
    }
    ZipPart part;
    const uint16_t flags = Get16(archive, at + 8);
    part.method = Get16(archive, at + 10);
    part.crc = Get32(archive, at + 16);
    part.packed_size = Get32(archive, at + 20);
    part.size = Get32(archive, at + 24);
    const size_t name_size = Get16(archive, at + 28);
    const size_t extra_size = Get16(archive, at + 30);
    const size_t comment_size = Get16(archive, at + 32);
    part.local_offset = Get32(archive, at + 42);
    const size_t record_size =
        kCentralHeaderSize + name_size + extra_size + comment_size;
    if (directory_end - at < record_size) {
      return Fail("the zip file is damaged: its directory is cut short");
    }
    part.name = std::string(archive.substr(at + kCentralHeaderSize, name_size));
    if (flags & (kEncryptedFlag | kStrongEncryptionFlag)) {
      return Fail("it is encrypted (saved with a password): save it again "
                  "without one");
    }
    if (part.packed_size == 0xFFFFFFFF || part.size == 0xFFFFFFFF ||
        part.local_offset == 0xFFFFFFFF) {
      return Fail("it is a zip64 file, which no spreadsheet of 512 stations "
                  "needs");
    }
    parts_.push_back(std::move(part));
    at += record_size;
  }
  for (ZipPart& part : parts_) {
    if (!CheckLocalHeader(part)) return false;
  }
  // Each part once; then no part where another is (nor in the directory).
  std::vector<const ZipPart*> order;
  for (const ZipPart& part : parts_) order.push_back(&part);
  std::stable_sort(order.begin(), order.end(),
                   [](const ZipPart* a, const ZipPart* b) {
                     return NameBefore(a->name, b->name);
                   });
  for (size_t i = 1; i < order.size(); ++i) {
    if (SameName(order[i - 1]->name, order[i]->name)) {
      return Fail("the zip file is damaged: it holds two parts named " +
                  order[i]->name);
    }
  }
  std::sort(order.begin(), order.end(), [](const ZipPart* a, const ZipPart* b) {
    return a->local_offset < b->local_offset;
  });
  for (size_t i = 0; i < order.size(); ++i) {
    const ZipPart& part = *order[i];
    if (i + 1 < order.size() && part.end_offset > order[i + 1]->local_offset) {
      return Fail("the zip file is damaged: its parts " + part.name + " and " +
                  order[i + 1]->name + " overlap");
    }
    if (part.local_offset < directory_end && part.end_offset > directory_offset) {
      return Fail("the zip file is damaged: its part " + part.name +
                  " overlaps its directory");
    }
  }
  return true;
}

bool ZipReader::CheckLocalHeader(ZipPart& part) {
  const std::string quoted = "its part " + part.name;
  const size_t at = part.local_offset;
  if (at > archive_.size() || archive_.size() - at < kLocalHeaderSize ||
      Get32(archive_, at) != kLocalHeaderSignature) {
    return Fail(quoted + " is damaged: its header is missing");
  }
  const uint16_t flags = Get16(archive_, at + 6);
  if (flags & (kEncryptedFlag | kStrongEncryptionFlag)) {
    return Fail("it is encrypted (saved with a password): save it again "
                "without one");
  }
  const size_t name_size = Get16(archive_, at + 26);
  const size_t data = at + kLocalHeaderSize + name_size + Get16(archive_, at + 28);
  if (data > archive_.size() ||
      archive_.substr(at + kLocalHeaderSize, name_size) != part.name) {
    return Fail(quoted + " is damaged: its header gives another name");
  }
  if (Get16(archive_, at + 8) != part.method) {
    return Fail(quoted + " is damaged: its header gives another method");
  }
  // The CRC and sizes, where the header has them; a header that leaves them
  // to the record after the data has zeros in their place.
  const bool later = (flags & kDataDescriptorFlag) != 0;
  const uint32_t crc = Get32(archive_, at + 14);
  const uint32_t packed = Get32(archive_, at + 18);
  const uint32_t size = Get32(archive_, at + 22);
  const auto agrees = [later](uint32_t local, uint32_t central) {
    return local == central || (later && local == 0);
  };
  if (!agrees(crc, part.crc)) {
    return Fail(quoted + " is damaged: its header gives another CRC");
  }
  if (!agrees(packed, part.packed_size) || !agrees(size, part.size)) {
    return Fail(quoted + " is damaged: its header gives other sizes");
  }
  if (archive_.size() - data < part.packed_size) {
    return Fail(quoted + " is damaged: it ends too soon");
  }
  part.data_offset = data;
  part.end_offset = data + part.packed_size;
  if (later) {
    // CRC, packed and unpacked size, after a signature or not.
    size_t record = part.end_offset;
    if (archive_.size() - record >= 16 &&
        Get32(archive_, record) == kDataDescriptorSignature &&
        Get32(archive_, record + 4) == part.crc) {
      record += 4;
    }
    if (archive_.size() - record < 12 ||
        Get32(archive_, record) != part.crc ||
        Get32(archive_, record + 4) != part.packed_size ||
        Get32(archive_, record + 8) != part.size) {
      return Fail(quoted + " is damaged: the sizes and CRC after it are not "
                           "those of the directory");
    }
    part.end_offset = record + 12;
  }
  return true;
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

bool ZipReader::Extract(std::string_view name, size_t max_size,
                        UnpackedPart& out) {
  out = UnpackedPart();
  const ZipPart* const part = Find(name);
  const std::string quoted = "its part " + std::string(name);
  if (part == nullptr) return Fail(quoted + " is missing");
  if (part->method != kStored && part->method != kDeflated) {
    return Fail(quoted + " is packed in a way that spreadsheets do not use");
  }
  if (part->size > max_size) {
    return Fail(quoted + " would unpack to " + std::to_string(part->size) +
                " bytes, more than the " + Size(max_size) +
                " a sheet of stations can need");
  }
  const std::string_view packed =
      archive_.substr(part->data_offset, part->packed_size);
  if (part->method == kStored) {
    if (part->packed_size != part->size) {
      return Fail(quoted + " is damaged: its sizes differ");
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
      return Fail(quoted + " could not be unpacked");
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
      return Fail(quoted + " is damaged: it does not unpack to its size");
    }
    out.size_ = produced;
  }
  out.data_[out.size_] = '\0';
  if (Crc32(0, out.view()) != part->crc) {
    out = UnpackedPart();
    return Fail(quoted + " is damaged: its check sum (CRC) is wrong");
  }
  return true;
}
