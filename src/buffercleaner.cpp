// The field buffer's clearing routine and the field reader.

#include "buffercleaner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

SheetStream::SheetStream(ByteSource& source)
    : source_(source),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

bool SheetStream::Refill() {
  if (source_done_) return false;
  const long n = source_.Read(buffer_.get(), kBufferSize);
  if (n <= 0) {
    source_done_ = true;
    read_error_ = n < 0;
    return false;
  }
  next_ = buffer_.get();
  end_ = next_ + n;
  return true;
}

int SheetStream::NextByte() {
  if (next_ == end_ && !Refill()) return kEnd;
  return static_cast<unsigned char>(*next_++);
}

int SheetStream::Peek() {
  if (lookahead_ != kNone) return lookahead_;
  int c = NextByte();
  if (c == '\r') {
    if (next_ == end_) Refill();
    if (next_ != end_ && *next_ == '\n') {
      ++next_;
      c = '\n';
    }
  }
  lookahead_ = c;
  return c;
}

bool SheetStream::SkipPrefix(std::string_view bytes) {
  if (next_ == end_) Refill();
  // The prefix is short; the first read of a file holds it whole.
  if (static_cast<size_t>(end_ - next_) < bytes.size() ||
      std::memcmp(next_, bytes.data(), bytes.size()) != 0) {
    return false;
  }
  next_ += bytes.size();
  return true;
}

void BufferCleaner(char* buffer) { std::memset(buffer, 0, kFieldBufferSize); }

namespace {

bool EndsField(int c, char delimiter) {
  return c == delimiter || c == '\n' || c == SheetStream::kEnd;
}

// The bytes of a word that are zero, each as its high bit. Only the lowest
// bit set is exact (a borrow may set higher ones), which is all a search
// for the first one needs.
constexpr uint64_t kOnes = 0x0101010101010101u;
uint64_t ZeroBytes(uint64_t word) {
  return (word - kOnes) & ~word & (kOnes * 0x80);
}

}  // namespace

// Eight bytes a step where it can (the record layout already holds the host
// to little-endian).
const char* RunEnd(const char* p, const char* end, char delimiter) {
  const uint64_t lf = kOnes * '\n', cr = kOnes * '\r';
  const uint64_t stop = kOnes * static_cast<unsigned char>(delimiter);
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t hits =
        ZeroBytes(word ^ lf) | ZeroBytes(word ^ cr) | ZeroBytes(word ^ stop);
    if (hits != 0) return p + std::countr_zero(hits) / 8;
  }
  while (p != end && *p != delimiter && *p != '\n' && *p != '\r') ++p;
  return p;
}

size_t ReadFieldSlowly(SheetStream& sheet, char* buffer, char delimiter) {
  if (sheet.at_end() || sheet.failed()) {
    buffer[0] = '\0';
    sheet.SetFailed();
    return 0;
  }
  size_t length = 0;
  int c;
  for (;;) {
    // Plain characters in bulk, straight from the buffer. Where they end at
    // the delimiter or a line end in the buffer, the field is done; a CR,
    // the buffer's end or the input's end go one character at a time.
    if (sheet.lookahead_ == SheetStream::kNone) {
      const char* start = sheet.next_;
      const char* stop = RunEnd(start, sheet.end_, delimiter);
      const size_t run = static_cast<size_t>(stop - start);
      if (run > 0 && length < kMaxFieldLength) {
        std::memcpy(buffer + length, start,
                    std::min(run, kMaxFieldLength - length));
      }
      length += run;
      sheet.taken_ += run;
      sheet.next_ = stop;
      if (stop != sheet.end_ && *stop != '\r') {
        buffer[std::min(length, kMaxFieldLength)] = '\0';
        if (*stop == delimiter) {
          ++sheet.next_;
          ++sheet.taken_;
        }
        return length;
      }
    }
    c = sheet.Peek();
    if (EndsField(c, delimiter)) break;
    if (length < kMaxFieldLength) buffer[length] = static_cast<char>(c);
    ++length;
    sheet.Take();
  }
  buffer[std::min(length, kMaxFieldLength)] = '\0';
  if (c == SheetStream::kEnd) {
    sheet.SetAtEnd();
    if (length == 0) sheet.SetFailed();  // Nothing at all was left to read.
  } else if (c == delimiter) {
    sheet.Take();
  }
  // A line end met by a ',' read stays for the line's last read.
  return length;
}
