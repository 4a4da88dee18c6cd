// The import of a sheet: its lines placed, its records made by the field
// rules once, and the stop where W refuses it.

#include "import.h"

#include <cstring>
#include <string>

namespace {

// Keeps each field that takes a default.
class DefaultsKept : public ImportReport {
 public:
  explicit DefaultsKept(std::vector<DefaultedValue>& defaulted)
      : defaulted_(defaulted) {}
  void Defaulted(int index, DefaultedField field, std::string_view typed,
                 std::string_view replacement) override {
    defaulted_.push_back({index, field, typed, std::string(replacement)});
  }
  void RecordDone(int) override {}

 private:
  std::vector<DefaultedValue>& defaulted_;
};

// W's stop for the first note of the sheet's reader on a line W would
// misread: "Line 7 of STATIONS.csv: Label1 ... ".
Status RefusedByNote(const Sheet& sheet) {
  for (const CellNote& note : sheet.notes) {
    if (!note.refuses) continue;
    std::string place(sheet.names.line);
    if (!place.empty()) place[0] = static_cast<char>(place[0] - 'a' + 'A');
    return Status::Stop({"ERROR could not read " + sheet.file + " file!",
                         place + " " + std::to_string(NumberOf(sheet, note)) +
                             " of " + sheet.file + ": " +
                             NoteText(sheet, note) + ".",
                         std::string(kExitingLine)});
  }
  return Status::Done();
}

// How many of the stations that the other sheet `other` holds W would
// make otherwise of it than `db` (kDatabaseSize bytes) holds; none of a
// sheet that cannot be read as one, whose stations are not known.
int StationsThatDiffer(std::string_view db, const Sheet& other) {
  if (!other.refusal.empty()) return 0;
  const Import theirs = ImportSheet(other);
  int differ = 0;
  for (int station = 0; station < kRecordCount; ++station) {
    const int k = theirs.placement.line_of[station];
    if (!other.lines[static_cast<size_t>(k)].present) continue;
    const size_t at = size_t{kRecordSize} * station;
    differ +=
        std::memcmp(db.data() + at, theirs.db.data() + at, kRecordSize) != 0;
  }
  return differ;
}

// W's stop for a workbook of which another worksheet gives other stations
// than the one read: which is edited, W cannot tell.
Status RefusedForOthers(const Sheet& sheet, const std::vector<int>& differ) {
  for (size_t i = 0; i < differ.size(); ++i) {
    if (differ[i] == 0) continue;
    const std::string other = "\"" + sheet.others[i].name + "\"";
    return Status::Stop(
        {"ERROR " + sheet.file + " holds two sheets of stations, " + other +
             " and the one W reads, and they differ in " +
             std::to_string(differ[i]) +
             (differ[i] == 1 ? " station!" : " stations!"),
         "W reads " + sheet.source + ", not " + other +
             ": delete the sheet that was not edited, or copy its edits "
             "into the other, save, then try again.",
         std::string(kExitingLine)});
  }
  return Status::Done();
}

}  // namespace

Import ImportSheet(const Sheet& sheet) {
  Import out;
  out.placement = PlaceLines(sheet);
  out.db.reserve(kDatabaseSize);
  out.typed.resize(kRecordCount);
  out.written.resize(kRecordCount);
  out.as_typed.resize(kRecordCount);
  DefaultsKept report(out.defaulted);
  for (int station = 0; station < kRecordCount; ++station) {
    const int k = out.placement.line_of[station];
    const SheetLine& line = sheet.lines[static_cast<size_t>(k)];
    bool as_typed = true;
    const StationRecord record = ImportRecord(line, station, report, &as_typed);
    for (const SheetField& field : line.fields) {
      as_typed = as_typed && field.length == field.text.size();
    }
    out.as_typed[static_cast<size_t>(station)] = as_typed;
    out.db.append(reinterpret_cast<const char*>(&record), sizeof record);
    out.typed[static_cast<size_t>(k)] = TypedKey(line);
    out.written[static_cast<size_t>(k)] = WrittenKey(record);
  }
  for (const OtherSheet& other : sheet.others) {
    out.others_differ.push_back(StationsThatDiffer(out.db, *other.sheet));
  }
  if (!sheet.refusal.empty()) {
    out.stop = NotASheet(sheet.file, sheet.refusal);
  } else if (Status refused = RefusedByNote(sheet); !refused.done()) {
    out.stop = refused;
  } else if (Status duplicate =
                 UserIdCheck(sheet, out.placement, out.typed, out.written);
             !duplicate.done()) {
    out.stop = duplicate;
  } else {
    out.stop = RefusedForOthers(sheet, out.others_differ);
  }
  return out;
}

void TellRecords(const Import& import, ImportReport& report) {
  const std::vector<DefaultedValue>& defaulted = import.defaulted;
  int done = 0;  // The records told so far.
  for (size_t i = 0; i < defaulted.size();) {
    const int index = defaulted[i].index;
    // The records before it took no default: all at once.
    if (index > done) report.RecordsDone(done, index - done);
    for (; i < defaulted.size() && defaulted[i].index == index; ++i) {
      const DefaultedValue& d = defaulted[i];
      report.Defaulted(d.index, d.field, d.typed, d.replacement);
    }
    report.RecordDone(index);
    done = index + 1;
  }
  if (done < kRecordCount) report.RecordsDone(done, kRecordCount - done);
}
