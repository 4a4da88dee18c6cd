// The zip container: a reader that opens only archives of one reading and
// of plain parts (stored or deflated, one disk, no zip64, no encryption)
// and tells what keeps it from opening the rest, and a writer of deflated
// parts. zlib does the deflating; the container is ours, because no library
// for it is packaged for both Linux and MinGW.

#ifndef STATIONEDIT_ZIP_H_
#define STATIONEDIT_ZIP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The records of the format, each named by its signature.
inline constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t kEndOfDirectorySignature = 0x06054b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074b50;

// The format's numbers, little-endian, at `at` of `bytes` (which must hold
// them).
inline uint16_t Le16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}
inline uint32_t Le32(std::string_view bytes, size_t at) {
  return Le16(bytes, at) | static_cast<uint32_t>(Le16(bytes, at + 2)) << 16;
}

// Whether `bytes` start as a zip file does: with a part's local header.
inline bool StartsAsZip(std::string_view bytes) {
  return bytes.size() >= 4 && Le32(bytes, 0) == kLocalHeaderSignature;
}
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndOfDirectorySize = 22;
// The fields of the end record, from its start.
inline constexpr size_t kEndEntriesAt = 10, kEndDirectorySizeAt = 12,
                        kEndDirectoryOffsetAt = 16, kEndCommentSizeAt = 20;
inline constexpr uint16_t kStored = 0;
inline constexpr uint16_t kDeflated = 8;
inline constexpr uint16_t kEncryptedFlag = 0x0001;
inline constexpr uint16_t kStrongEncryptionFlag = 0x0040;
inline constexpr uint16_t kDataDescriptorFlag = 0x0008;
inline constexpr uint16_t kUtf8NameFlag = 0x0800;
// Archives of more parts than this are not opened: none that this reader is
// for has nearly so many, and each part is checked against the others.
inline constexpr size_t kMaxZipParts = 1000;

// One part of an archive as the central directory describes it, and where
// its packed bytes are.
struct ZipPart {
  std::string name;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t packed_size = 0;
  uint32_t size = 0;
  uint32_t local_offset = 0;
  size_t data_offset = 0;
  size_t end_offset = 0;  // Just after its data (and data descriptor).
};

// A part's bytes as unpacked, and a NUL after them (which ends every scan
// of the XML reader), in room that nothing filled before.
class UnpackedPart {
 public:
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  friend class ZipReader;
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// Why an archive or a part is not read. The container knows no more than
// zip's own terms; its reader words them for the file it is.
enum class ZipProblem {
  kNone,
  kNotZip,              // It does not start as a zip file does.
  kEndsTooSoon,         // Shorter than an end record.
  kNoEndRecord,         // No end record where one must be.
  kTwoEndRecords,       // More than one record there parses as the end record.
  kAfterEndRecord,      // Bytes follow the end record and its comment.
  kZip64,               // Sizes or offsets only a zip64 record holds.
  kSeveralDisks,        // Spread over several disks.
  kTooManyParts,        // More than kMaxZipParts (`count`).
  kDirectoryElsewhere,  // The directory is not where the end record says.
  kDirectoryCutShort,   // It holds fewer records than the end record counts.
  kDirectoryTooLong,    // It holds bytes after the records counted.
  kEncrypted,
  kNameTwice,      // Two parts of one name (`part`), as other readers compare.
  kControlInName,  // A name (`part`) that holds a control character.
  kHeaderMissing,  // No local header where the directory says.
  kHeaderName,     // The local header gives another name,
  kHeaderMethod,   // another method,
  kHeaderCrc,      // another CRC,
  kHeaderSizes,    // other sizes.
  kDataCutShort,   // The file ends inside the part's data.
  kDescriptor,     // The record after the data says otherwise.
  kOverlap,        // Parts `part` and `other` share bytes.
  kOverlapsDirectory,
  kUncovered,    // Bytes before the end record that are no part's.
  kMissing,      // No part of that name.
  kMethod,       // Packed by a method other than stored or deflate.
  kTooLarge,     // Would unpack to `count` bytes, more than `limit`.
  kSizesDiffer,  // A stored part whose two sizes differ.
  kNotUnpacked,  // zlib could not start.
  kWrongSize,    // It does not unpack to its size.
  kWrongCrc,
};

// A problem and what it is about.
struct ZipFault {
  ZipProblem problem = ZipProblem::kNone;
  std::string part, other;
  size_t count = 0, limit = 0;

  bool ok() const { return problem == ZipProblem::kNone; }
};

// Where the end record of `archive` is, into `end`: in its last 22 bytes
// and the 64 KiB a comment may take, the one place that parses as an end
// record (the record and its comment within the file, and a directory
// where it says, or the marks of zip64), whose comment reaches the end of
// the file. Otherwise the fault: none, two (one in another's comment, say),
// or bytes after it.
ZipFault FindEndRecord(std::string_view archive, size_t& end);

// Whether the end record at `at` has the marks of zip64, whose own records
// say where the directory is.
bool HasZip64Marks(std::string_view archive, size_t at);

class ZipReader {
 public:
  // Reads the central directory of `archive`, which must outlive the
  // reader, and checks that the archive has one reading: one end record,
  // the directory it describes holding exactly the records it counts, each
  // part named once (as other readers compare names: up to a NUL, in any
  // case of ASCII letters) and without control characters, each local
  // header saying what the directory says of its part (name, method, sizes
  // and CRC, or those after the data where the header leaves them out), the
  // parts and the directory one after another, sharing no byte and leaving
  // none out. Otherwise the fault.
  ZipFault Open(std::string_view archive);

  // Whether a part of that name exists (in any case of ASCII letters).
  bool Has(std::string_view name) const;

  // The bytes of part `name`, inflated and checked against its CRC, into
  // `out`; the fault when the part is missing or damaged or would inflate
  // to more than `max_size` bytes.
  ZipFault Extract(std::string_view name, size_t max_size,
                   UnpackedPart& out) const;

  // The parts, in the order of the directory.
  const std::vector<ZipPart>& parts() const { return parts_; }

 private:
  ZipFault ReadDirectory(size_t end_record);
  ZipFault CheckLocalHeader(ZipPart& part) const;
  ZipFault CheckOneReading() const;
  const ZipPart* Find(std::string_view name) const;
  std::string_view archive_;
  std::vector<ZipPart> parts_;
  size_t directory_begin_ = 0, directory_end_ = 0, end_record_ = 0;
};

// Writes an archive of parts, each deflated, in the order given, with a
// fixed time stamp so that the same parts make the same bytes. A part is
// given whole (Add) or piece by piece (Begin, Write..., End), so that a
// large part need never be held whole.
class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void Add(std::string_view name, std::string_view bytes);
  void Begin(std::string_view name);
  void Write(std::string_view bytes);
  void End();
  // The archive: the parts, then the central directory.
  std::string Finish();

 private:
  void Deflate(std::string_view bytes, int flush);

  struct Stream;
  std::unique_ptr<Stream> stream_;  // The part being written.
  std::string out_;
  std::string directory_;
  uint16_t count_ = 0;
};

#endif  // STATIONEDIT_ZIP_H_
