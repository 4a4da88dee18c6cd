// The zip container of STATIONS.xlsx: a reader that opens only what a
// spreadsheet program writes (stored or deflated parts, one disk, no zip64,
// no encryption) and refuses the rest with a reason, and a writer of
// deflated parts. zlib does the deflating; the container is ours, because
// no library for it is packaged for both Linux and MinGW.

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

// Whether `bytes` start as a zip file does: with a part's local header.
inline bool StartsAsZip(std::string_view bytes) {
  return bytes.size() >= 4 &&
         (static_cast<uint32_t>(static_cast<unsigned char>(bytes[0])) |
          static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
          static_cast<uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
          static_cast<uint32_t>(static_cast<unsigned char>(bytes[3])) << 24) ==
             kLocalHeaderSignature;
}
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndOfDirectorySize = 22;
inline constexpr uint16_t kStored = 0;
inline constexpr uint16_t kDeflated = 8;
inline constexpr uint16_t kEncryptedFlag = 0x0001;
inline constexpr uint16_t kStrongEncryptionFlag = 0x0040;
inline constexpr uint16_t kDataDescriptorFlag = 0x0008;
inline constexpr uint16_t kUtf8NameFlag = 0x0800;
// A directory of more parts than this is no workbook of one sheet.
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

class ZipReader {
 public:
  // Reads the central directory of `archive`, which must outlive the
  // reader, and checks that the archive has one reading: each part named
  // once (names compared as a workbook compares them, in any case), each
  // local header saying what the directory says of its part (name, method,
  // sizes and CRC, or those after the data where the header leaves them
  // out), no two parts sharing a byte. False, with problem() saying why,
  // when it is no zip file that this reader opens.
  bool Open(std::string_view archive);

  // Whether a part of that name exists (in any case of ASCII letters).
  bool Has(std::string_view name) const;

  // The bytes of part `name`, inflated and checked against its CRC, into
  // `out`. False, with problem() saying why, when the part is missing or
  // damaged or would inflate to more than `max_size` bytes.
  bool Extract(std::string_view name, size_t max_size, UnpackedPart& out);

  const std::string& problem() const { return problem_; }

  // The parts, in the order of the directory.
  const std::vector<ZipPart>& parts() const { return parts_; }

 private:
  bool Fail(std::string problem);
  bool CheckLocalHeader(ZipPart& part);
  const ZipPart* Find(std::string_view name) const;
  std::string_view archive_;
  std::vector<ZipPart> parts_;
  std::string problem_;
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
