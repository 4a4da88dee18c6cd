// Writing a zip file of deflated parts.

#include <zlib.h>

#include "crc32.h"
#include "zip.h"

namespace {

void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

// 1 January 2026, 00:00, in the format's DOS form: the time stamp of every
// part, so that an export is the same bytes whenever it runs.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t kVersionNeeded = 20;  // Deflate.

}  // namespace

struct ZipWriter::Stream {
  z_stream z{};
  std::string name;
  size_t header = 0;  // Where its local header starts in the archive.
  uint32_t crc = 0;
  size_t size = 0;
};

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter() {
  if (stream_ != nullptr) deflateEnd(&stream_->z);
}

void ZipWriter::Add(std::string_view name, std::string_view bytes) {
  Begin(name);
  Write(bytes);
  End();
}

void ZipWriter::Begin(std::string_view name) {
  stream_ = std::make_unique<Stream>();
  stream_->name = std::string(name);
  stream_->header = out_.size();
  stream_->crc = 0;
  // Level 2 packs a sheet of stations 8 % smaller than level 1 at the same
  // cost, and each reader of the workbook unpacks it faster; level 3 and
  // above cost the export more than they save a reader.
  deflateInit2(&stream_->z, 2, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The header's CRC and sizes are known only at the end; End() puts them
  // in.
  Put32(out_, kLocalHeaderSignature);
  out_.append(kLocalHeaderSize - 4, '\0');
  out_ += name;
}

void ZipWriter::Deflate(std::string_view bytes, int flush) {
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  char room[16384];
  do {
    z.next_out = reinterpret_cast<Bytef*>(room);
    z.avail_out = sizeof room;
    deflate(&z, flush);
    out_.append(room, sizeof room - z.avail_out);
  } while (z.avail_out == 0);
}

void ZipWriter::Write(std::string_view bytes) {
  stream_->crc = Crc32(stream_->crc, bytes);
  stream_->size += bytes.size();
  Deflate(bytes, Z_NO_FLUSH);
}

void ZipWriter::End() {
  Deflate({}, Z_FINISH);
  const uint32_t packed = static_cast<uint32_t>(stream_->z.total_out);
  deflateEnd(&stream_->z);
  const uint32_t size = static_cast<uint32_t>(stream_->size);
  const uint32_t crc = stream_->crc;
  const std::string& name = stream_->name;
  const auto header = [&](std::string& to) {
    Put16(to, kVersionNeeded);
    Put16(to, kUtf8NameFlag);
    Put16(to, kDeflated);
    Put16(to, kDosTime);
    Put16(to, kDosDate);
    Put32(to, crc);
    Put32(to, packed);
    Put32(to, size);
    Put16(to, static_cast<uint16_t>(name.size()));
    Put16(to, 0);  // No extra field.
  };
  std::string local;
  header(local);
  out_.replace(stream_->header + 4, local.size(), local);

  Put32(directory_, kCentralHeaderSignature);
  Put16(directory_, kVersionNeeded);  // Made by: MS-DOS, version 2.0.
  header(directory_);
  Put16(directory_, 0);  // No comment.
  Put16(directory_, 0);  // Disk 0.
  Put16(directory_, 0);  // Internal attributes.
  Put32(directory_, 0);  // External attributes.
  Put32(directory_, static_cast<uint32_t>(stream_->header));
  directory_ += name;
  ++count_;
  stream_.reset();
}

std::string ZipWriter::Finish() {
  const uint32_t directory_offset = static_cast<uint32_t>(out_.size());
  out_ += directory_;
  Put32(out_, kEndOfDirectorySignature);
  Put16(out_, 0);
  Put16(out_, 0);
  Put16(out_, count_);
  Put16(out_, count_);
  Put32(out_, static_cast<uint32_t>(directory_.size()));
  Put32(out_, directory_offset);
  Put16(out_, 0);  // No comment.
  return std::move(out_);
}
