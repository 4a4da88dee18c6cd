// Writing a zip file of deflated parts.

#include <zlib.h>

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

void ZipWriter::Add(std::string_view name, std::string_view bytes) {
  // The parts are small: the fastest level packs them nearly as well.
  std::string packed(compressBound(static_cast<uLong>(bytes.size())) + 16, '\0');
  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  const uint32_t crc = static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uInt>(bytes.size())));

  const uint32_t offset = static_cast<uint32_t>(out_.size());
  const auto header = [&](std::string& to) {
    Put16(to, kVersionNeeded);
    Put16(to, kUtf8NameFlag);
    Put16(to, kDeflated);
    Put16(to, kDosTime);
    Put16(to, kDosDate);
    Put32(to, crc);
    Put32(to, static_cast<uint32_t>(packed.size()));
    Put32(to, static_cast<uint32_t>(bytes.size()));
    Put16(to, static_cast<uint16_t>(name.size()));
    Put16(to, 0);  // No extra field.
  };
  Put32(out_, kLocalHeaderSignature);
  header(out_);
  out_ += name;
  out_ += packed;

  Put32(directory_, kCentralHeaderSignature);
  Put16(directory_, kVersionNeeded);  // Made by: MS-DOS, version 2.0.
  header(directory_);
  Put16(directory_, 0);  // No comment.
  Put16(directory_, 0);  // Disk 0.
  Put16(directory_, 0);  // Internal attributes.
  Put32(directory_, 0);  // External attributes.
  Put32(directory_, offset);
  directory_ += name;
  ++count_;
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
