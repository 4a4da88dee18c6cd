// Reading the parts of a zip file, distrusting every number in it.

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "zip.h"

namespace {

uint16_t Get16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t Get32(std::string_view bytes, size_t at) {
  return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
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
  while (Get32(archive, end) != kEndOfDirectorySignature) {
    if (end == lowest) {
      return Fail("the zip file is damaged: its directory is missing");
    }
    --end;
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
  return true;
}

bool ZipReader::Has(std::string_view name) const {
  return std::any_of(parts_.begin(), parts_.end(),
                     [name](const ZipPart& p) { return p.name == name; });
}

bool ZipReader::Extract(std::string_view name, size_t max_size,
                        std::string& out) {
  out.clear();
  const auto part = std::find_if(parts_.begin(), parts_.end(),
                                 [name](const ZipPart& p) { return p.name == name; });
  const std::string quoted = "its part " + std::string(name);
  if (part == parts_.end()) return Fail(quoted + " is missing");
  if (part->method != kStored && part->method != kDeflated) {
    return Fail(quoted + " is packed in a way that spreadsheets do not use");
  }
  if (part->size > max_size) {
    return Fail(quoted + " would unpack to " + std::to_string(part->size) +
                " bytes, more than the " + Size(max_size) +
                " a sheet of stations can need");
  }
  // The local header repeats the name; its sizes may be left to a data
  // descriptor, so the directory's are the ones that count.
  const size_t at = part->local_offset;
  if (at > archive_.size() || archive_.size() - at < kLocalHeaderSize ||
      Get32(archive_, at) != kLocalHeaderSignature) {
    return Fail(quoted + " is damaged: its header is missing");
  }
  if (Get16(archive_, at + 6) & (kEncryptedFlag | kStrongEncryptionFlag)) {
    return Fail("it is encrypted (saved with a password): save it again "
                "without one");
  }
  const size_t data = at + kLocalHeaderSize + Get16(archive_, at + 26) +
                      Get16(archive_, at + 28);
  if (data > archive_.size() || archive_.size() - data < part->packed_size) {
    return Fail(quoted + " is damaged: it ends too soon");
  }
  const std::string_view packed = archive_.substr(data, part->packed_size);
  if (part->method == kStored) {
    if (part->packed_size != part->size) {
      return Fail(quoted + " is damaged: its sizes differ");
    }
    out.assign(packed);
  } else {
    // Inflates into exactly the size the directory gives, and not a byte
    // more: a part that claims to be small and unpacks large is refused.
    out.resize(size_t{part->size} + 1);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
      return Fail(quoted + " could not be unpacked");
    }
    stream.next_in =
        reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != part->size) {
      out.clear();
      return Fail(quoted + " is damaged: it does not unpack to its size");
    }
    out.resize(produced);
  }
  const uLong crc = crc32(crc32(0, nullptr, 0),
                          reinterpret_cast<const Bytef*>(out.data()),
                          static_cast<uInt>(out.size()));
  if (crc != part->crc) {
    out.clear();
    return Fail(quoted + " is damaged: its check sum (CRC) is wrong");
  }
  return true;
}
