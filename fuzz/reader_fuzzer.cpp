// Any bytes and any sequence of delimiters: the field reader writes the
// field and one NUL from the start of the buffer and nothing else, within
// the buffer; no field holds its delimiter or a line end; a failed stream
// stays failed; and every read gives what the reader's rules, applied one
// character at a time, give. The same bytes as a whole sheet: split in
// memory, the sheet holds what the reader field by field gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <algorithm>

#include "csvreader.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

constexpr int kGuard = 16;

// The reader's rules one character at a time: CR LF is one line end, a
// ',' read also stops before a line end, at most 49 characters are kept.
struct Reference {
  std::string_view in;
  size_t pos = 0;
  bool at_end = false, failed = false;

  int Peek(size_t* size) const {
    if (pos >= in.size()) return -1;
    if (in[pos] == '\r' && pos + 1 < in.size() && in[pos + 1] == '\n') {
      *size = 2;
      return '\n';
    }
    *size = 1;
    return static_cast<unsigned char>(in[pos]);
  }

  std::string Read(char delimiter, size_t* length) {
    *length = 0;
    if (at_end || failed) {
      failed = true;
      return "";
    }
    std::string field;
    size_t size = 0;
    int c;
    while ((c = Peek(&size)) != -1 && c != delimiter && c != '\n') {
      if (field.size() < kMaxFieldLength) field += static_cast<char>(c);
      ++*length;
      pos += size;
    }
    if (c == -1) {
      at_end = true;
      if (*length == 0) failed = true;
    } else if (c == delimiter) {
      pos += size;
    }
    return field;
  }
};

}  // namespace

// A source that gives its bytes a few at a time, so that the field reader
// meets the ends of its buffer anywhere.
class TrickleSource : public ByteSource {
 public:
  explicit TrickleSource(std::string_view bytes) : rest_(bytes) {}
  long Read(char* buffer, size_t size) override {
    const size_t n = rest_.copy(buffer, std::min<size_t>(size, 7));
    rest_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view rest_;
};

void CheckSameSheet(std::string_view text) {
  const Sheet split = ReadCsv(text);
  TrickleSource trickle(text);
  const Sheet by_fields = ReadCsvByFields(trickle);
  Check(split.line_count == by_fields.line_count);
  Check(split.more_lines == by_fields.more_lines);
  Check(!split.read_error && !by_fields.read_error);
  for (int k = 0; k < kRecordCount; ++k) {
    Check(split.lines[k].present == by_fields.lines[k].present);
    for (int i = 0; i < kFieldsPerLine; ++i) {
      const SheetField& a = split.lines[k].fields[i];
      const SheetField& b = by_fields.lines[k].fields[i];
      Check(a.text == b.text && a.length == b.length);
    }
  }
  Check(split.notes.size() == by_fields.notes.size());
  for (size_t i = 0; i < split.notes.size(); ++i) {
    Check(split.notes[i].text == by_fields.notes[i].text);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the delimiters of the reads, a bit each; the
  // rest is the sheet.
  const unsigned pattern = data[0] | data[1] << 8;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  // The same reads on two copies, into buffers filled with different
  // bytes: what a read wrote is what the two buffers then have in common.
  StringSource in_a(text), in_b(text);
  SheetStream a(in_a), b(in_b);
  Reference reference{text};
  bool was_failed = false;
  for (int read = 0; read < 64; ++read) {
    const char delimiter = (pattern >> (read % 16)) & 1 ? '\n' : ',';
    char buffer_a[kFieldBufferSize + kGuard];
    char buffer_b[kFieldBufferSize + kGuard];
    std::memset(buffer_a, 0xA5, sizeof buffer_a);
    std::memset(buffer_b, 0x5A, sizeof buffer_b);
    const size_t length = ReadField(a, buffer_a, delimiter);
    ReadField(b, buffer_b, delimiter);
    size_t expected_length = 0;
    const std::string expected = reference.Read(delimiter, &expected_length);
    Check(length == expected_length);
    Check(std::memcmp(buffer_a, expected.data(), expected.size()) == 0 &&
          buffer_a[expected.size()] == '\0');
    Check(a.at_end() == reference.at_end && a.failed() == reference.failed);
    size_t written = 0;
    while (written < sizeof buffer_a &&
           buffer_a[written] == buffer_b[written]) {
      ++written;
    }
    Check(written >= 1 && written <= kFieldBufferSize);
    Check(buffer_a[written - 1] == '\0');
    for (size_t i = written; i < sizeof buffer_a; ++i) {
      Check(buffer_a[i] == '\xA5' && buffer_b[i] == '\x5A');
    }
    for (size_t i = 0; i + 1 < written; ++i) {
      Check(buffer_a[i] != delimiter && buffer_a[i] != '\n');
    }
    Check(a.failed() == b.failed() && a.at_end() == b.at_end());
    if (was_failed) Check(a.failed() && written == 1);
    was_failed = a.failed();
  }
  CheckSameSheet(text);
  return 0;
}
