// Writing STATIONS.csv.

#include "csvwriter.h"

#include <utility>

char* RenderLine(const StationRecord& record, char* out) {
  char field[kMaxFieldSize];
  for (int column = 0; column < kFieldsPerLine; ++column) {
    if (column > 0) *out++ = kFieldSeparator;
    // The file is text: a line feed, in a field too, is stored as CR LF.
    for (char c : RenderField(record, column, field)) {
      if (c == '\n') *out++ = '\r';
      *out++ = c;
    }
  }
  for (char c : kLineEnd) *out++ = c;
  return out;
}

CsvWriter::CsvWriter() { csv_.resize(size_t{kRecordCount} * kMaxLineSize); }

void CsvWriter::Add(const StationRecord& record) {
  if (csv_.size() - size_ < kMaxLineSize) csv_.resize(2 * csv_.size());
  size_ = static_cast<size_t>(RenderLine(record, csv_.data() + size_) -
                              csv_.data());
}

std::string CsvWriter::Finish() {
  csv_.resize(size_);
  return std::move(csv_);
}
