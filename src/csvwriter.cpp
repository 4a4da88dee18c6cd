// Writing STATIONS.csv.

#include "csvwriter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

char* RenderLine(const StationRecord& record, char* out) {
  // The character fields lie from UserId to Bed2: one look tells whether
  // any of them holds a line feed, as hardly any does.
  constexpr size_t kFirst = offsetof(StationRecord, UserId);
  constexpr size_t kEnd = offsetof(StationRecord, Bed2) + 1;
  const bool line_feed =
      std::memchr(reinterpret_cast<const char*>(&record) + kFirst, '\n',
                  kEnd - kFirst) != nullptr;
  for (int column = 0; column < kFieldsPerLine; ++column) {
    if (column > 0) *out++ = kFieldSeparator;
    char* const start = out;
    out = PutField(record, column, out);
    // The file is text: a line feed, in a field too, is stored as CR LF.
    // Only the character fields can hold one.
    if (line_feed && column >= kUserIdColumn && column <= kBed2Column &&
        std::find(start, out, '\n') != out) {
      char field[kMaxFieldSize];
      const size_t size = static_cast<size_t>(out - start);
      std::memcpy(field, start, size);
      out = start;
      for (size_t i = 0; i < size; ++i) {
        if (field[i] == '\n') *out++ = '\r';
        *out++ = field[i];
      }
    }
  }
  std::memcpy(out, kLineEnd.data(), kLineEnd.size());
  return out + kLineEnd.size();
}

CsvWriter::CsvWriter()
    : csv_(std::make_unique_for_overwrite<char[]>(size_t{kRecordCount} *
                                                  kMaxLineSize)),
      end_(csv_.get()) {}

void CsvWriter::Add(const StationRecord& record) {
  if (lines_++ < kRecordCount) end_ = RenderLine(record, end_);
}

std::string CsvWriter::Finish() {
  return std::string(csv_.get(), static_cast<size_t>(end_ - csv_.get()));
}
