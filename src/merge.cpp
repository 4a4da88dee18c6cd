// The three-way merge of a sheet, field by field.

#include "merge.h"

#include <cstring>
#include <sstream>

#include "sheetfile.h"

std::string BaseAsRead(const std::string& sheet_file, std::string_view base) {
  // Takes the progress marks of this export, which is made in memory only, and is dropped with
  // them so that the user sees none.
  std::ostringstream marks;
  return ImportSheet(ParseSheet(sheet_file, SheetBytes(sheet_file, base, marks)))
      .db;
}

Merge MergeSheet(const Import& import, std::string_view base,
                 std::string_view base_as_read, std::string_view current) {
  Merge merge;
  // Starting from the current database means that a field needs copying only when the sheet's
  // value wins; whatever the loop passes over stays as it is now.
  merge.db.assign(current);
  merge.kept.assign(kRecordCount, 0);
  for (int station = 0; station < kRecordCount; ++station) {
    const size_t at = size_t{kRecordSize} * station;
    bool taken = false;
    for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
      const size_t offset = at + kColumns[column].offset;
      const size_t size = kColumns[column].size;
      const auto field = [offset, size](std::string_view db) {
        return db.substr(offset, size);
      };
      const std::string_view sheet = field(import.db);
      const std::string_view now = field(current);
      // Each side is measured against its own form of the base: the sheet against the base after a
      // trip through export and import, the database against the raw bytes. With one form for
      // both, a value that this trip alters would look like an edit.
      const bool in_sheet = sheet != field(base_as_read);
      const bool in_db = now != field(base);
      if (!in_sheet) {
        if (in_db) {
          // Column 3, for example, sets bit 3, adding 8 to the station's mask.
          merge.kept[static_cast<size_t>(station)] |=
              static_cast<uint16_t>(1u << column);
        }
        continue;
      }
      if (sheet == now) continue;
      // The merged records keep the current value here, and the loop goes on so that every
      // conflict is gathered, not just the first.
      if (in_db) {
        merge.conflicts.push_back({station, column});
        continue;
      }
      std::memcpy(merge.db.data() + offset, sheet.data(), size);
      taken = true;
    }
    // Every station STATIONS.DB changed since is kept as it is now, but
    // for what the sheet adds.
    merge.kept_stations +=
        current.substr(at, kRecordSize) != base.substr(at, kRecordSize);
    // Counts a station once, however many fields it takes. The same station can also count as
    // kept, when each side changed a different field.
    merge.sheet_stations += taken;
  }
  return merge;
}
