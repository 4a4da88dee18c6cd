// An import against its sheet's base: found, merged, and told.

#include "mergeimport.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>

#include "crc32.h"
#include "diff.h"
#include "store/sheetbase.h"

namespace {

// Conflicts past this many are counted, not told.
constexpr int kToldConflicts = 20;
// Steps of the history since the base told by name; a count covers more.
constexpr size_t kToldSteps = 3;

// "12:04" of a time of today, "2026-12-14 12:04" of another day's.
std::string When(const std::string& time) {
  const std::time_t now = std::time(nullptr);
  char today[16] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(today, sizeof today, "%Y-%m-%d", local);
  }
  // "2026-12-14 12:04:33": the date, then the hour and minute.
  if (time.size() < 16) return time;
  const std::string date = time.substr(0, 10), minute = time.substr(11, 5);
  return date == today ? minute : date + " " + minute;
}

// "import STATIONS.csv by tech2@PC3 at 12:04".
std::string StepText(const Record& step) {
  return step.step + " by " + step.user + "@" + step.computer + " at " +
         When(step.time);
}

bool ByImport(const Record& record) {
  return record.step.rfind("import", 0) == 0;
}

// "since this sheet was exported", "... was last imported".
std::string SinceText(const SheetBase& base) {
  // A base found as a version of the history, by the checksum a workbook
  // carries, is that of its export.
  const bool imported = !base.record.sheet.empty() && ByImport(base.record);
  return std::string("since this sheet was ") +
         (imported ? "last imported" : "exported");
}

// "since the export of 08:31"; without a time where the base was found as
// a version of the history, not by its sheet's record.
std::string SinceStep(const SheetBase& base) {
  if (base.record.sheet.empty()) return SinceText(base);
  return std::string("since the ") +
         (ByImport(base.record) ? "import" : "export") + " of " +
         When(base.record.time);
}

// The history's steps since STATIONS.DB was the database of checksum
// `crc`: from the newest that replaced it on, oldest first; none where no
// step replaced it (STATIONS.DB was changed outside stationedit, or the
// history no longer keeps that step).
std::vector<Version> StepsSince(uint32_t crc) {
  HistoryList history;
  if (ReadHistory(history) != FileProblem::kNone) return {};
  std::vector<Version> steps;
  for (const Version& version : history.versions) {  // Newest first.
    steps.insert(steps.begin(), version);
    if (version.kept_crc == crc && version.damage.empty()) return steps;
  }
  return {};
}

// " and adds this sheet's 30": what the merge takes from the sheet.
std::string AddsText(int added) {
  return added == 0 ? " and adds no change of the sheet's own"
                    : " and adds this sheet's " + std::to_string(added);
}

// The merge's word: the steps since the base, and what is kept and added.
std::string MergeText(const SheetBase& base, const Merge& merge) {
  std::string steps;
  if (base.steps.empty()) {
    steps = "outside stationedit";
  } else {
    steps = std::to_string(base.steps.size()) +
            (base.steps.size() == 1 ? " step: " : " steps: ");
    for (size_t i = 0; i < base.steps.size() && i < kToldSteps; ++i) {
      // Newest first, as the history lists them.
      steps += (i == 0 ? "" : ", ") +
               StepText(base.steps[base.steps.size() - 1 - i]);
    }
    if (base.steps.size() > kToldSteps) {
      steps +=
          ", and " + std::to_string(base.steps.size() - kToldSteps) + " more";
    }
  }
  const int kept = merge.kept_stations, added = merge.sheet_stations;
  return std::string(kDatabaseFile) + " has changed " + SinceText(base) + " (" +
         steps + "); the import keeps " +
         (kept == 1 ? "that newer change"
                    : "those " + std::to_string(kept) + " newer changes") +
         AddsText(added);
}

// The word of a merge in step with what the sheet's last import wrote.
std::string InStepText(const Merge& merge) {
  const int kept = merge.kept_stations;
  return std::string(kDatabaseFile) +
         " holds newer values than this sheet in " + std::to_string(kept) +
         (kept == 1 ? " station" : " stations") +
         ", which its last import kept; the import keeps them again" +
         AddsText(merge.sheet_stations);
}

// The bytes of field `column` of station `station` in `db`.
std::string_view FieldOf(std::string_view db, int station, int column) {
  return db.substr(size_t{kRecordSize} * station + kColumns[column].offset,
                   kColumns[column].size);
}

StationRecord RecordOf(std::string_view db, int station) {
  StationRecord record;
  std::memcpy(static_cast<void*>(&record),
              db.data() + size_t{kRecordSize} * station, kRecordSize);
  return record;
}

// Which step of the history last changed a field since the base, from the
// databases the steps kept, read once each.
class Changes {
 public:
  Changes(const SheetBase& base, std::string_view current)
      : base_(base), current_(current), kept_(base.steps.size()) {}

  std::string By(int station, int column) {
    // In step with its last import: that import kept the newer value.
    if (base_.in_step)
      return "kept by the import of " + When(base_.record.time);
    if (base_.steps.empty()) return "changed outside stationedit";
    for (size_t i = base_.steps.size(); i-- > 0;) {
      const std::string_view after =
          i + 1 < base_.steps.size() ? Kept(i + 1) : current_;
      const std::string_view before = Kept(i);
      if (after.size() != kDatabaseSize || before.size() != kDatabaseSize) {
        break;
      }
      if (FieldOf(after, station, column) != FieldOf(before, station, column)) {
        return StepText(base_.steps[i]);
      }
    }
    return "changed outside stationedit";
  }

 private:
  std::string_view Kept(size_t i) {
    if (!kept_[i].has_value()) {
      std::string db;
      if (!VersionDatabase(base_.steps[i], db).empty()) db.clear();
      kept_[i] = std::move(db);
    }
    return *kept_[i];
  }

  const SheetBase& base_;
  std::string_view current_;
  std::vector<std::optional<std::string>> kept_;
};

// The conflicts as findings, and W's stop for them.
void TellConflicts(const Sheet& sheet, const Import& import,
                   std::string_view current, MergedImport& out) {
  Changes changes(out.base, current);
  std::vector<std::string> told;
  for (const MergeConflict& c : out.merge.conflicts) {
    const int k = import.placement.line_of[c.station];
    const std::string text =
        StationWhere(sheet.names.line, NumberOf(sheet, k), c.station) +
        std::string(kColumns[c.column].name) + ": the sheet says " +
        ShownField(RecordOf(import.db, c.station), c.column) + ", " +
        kDatabaseFile + " now says " +
        ShownField(RecordOf(current, c.station), c.column) + " (" +
        changes.By(c.station, c.column) + "), both changed " +
        SinceStep(out.base);
    out.findings.push_back(
        {NumberOf(sheet, k), true, text, sheet.file, "conflict"});
    if (told.size() < size_t{kToldConflicts}) told.push_back(text);
  }
  const int count = static_cast<int>(out.merge.conflicts.size());
  std::vector<std::string> lines = {
      "ERROR " + sheet.file + " and " + kDatabaseFile + " both changed " +
      std::to_string(count) + (count == 1 ? " field " : " fields ") +
      SinceText(out.base) + "!"};
  lines.insert(lines.end(), told.begin(), told.end());
  if (count > kToldConflicts) {
    lines.push_back("and " + std::to_string(count - kToldConflicts) +
                    " more fields like them");
  }
  // As it stands, the sheet reverts every newer change it differs from,
  // not only the conflicting ones.
  int reverted = 0;
  for (int station = 0; station < kRecordCount; ++station) {
    for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
      const std::string_view now = FieldOf(current, station, column);
      if (now != FieldOf(out.base.db, station, column) &&
          now != FieldOf(import.db, station, column)) {
        ++reverted;
        break;
      }
    }
  }
  lines.push_back(
      "Nothing was changed: export the sheet afresh and make its edits "
      "again, or import it as it stands, which reverts the newer changes "
      "of " +
      std::string(kDatabaseFile) + " in " + std::to_string(reverted) +
      (reverted == 1 ? " station" : " stations") +
      ": stationedit import --as-is " + sheet.file);
  lines.push_back(std::string(kExitingLine));
  out.stop = Status::Stop(std::move(lines));
}

}  // namespace

SheetBase FindBase(const Sheet& sheet, std::string_view current) {
  SheetBase base;
  if (current.size() != kDatabaseSize) return base;
  BaseFile recorded;
  const bool known = ReadSheetBase(sheet.file, recorded);
  std::string found;  // Of a workbook's carried base, found by checksum.
  std::string_view bytes = recorded.db;
  if (sheet.carried_base != 0 &&
      !(known && recorded.record.carried_crc == sheet.carried_base)) {
    // The base the workbook carries, wherever it was exported.
    if (Crc32(0, current) == sheet.carried_base) {
      base.kind = SheetBase::kCurrent;
      return base;
    }
    recorded.record = Record();
    if (!FindKeptDatabase(sheet.carried_base, found, recorded.record)) {
      base.kind = SheetBase::kElsewhere;
      return base;
    }
    bytes = found;
  } else if (!known) {
    return base;
  }
  if (bytes == current) {
    base.kind = SheetBase::kCurrent;
    return base;
  }
  base.record = std::move(recorded.record);
  base.kind = SheetBase::kOlder;
  // Where the import that recorded the base merged, the sheet was in step
  // with what it wrote; otherwise with the base, which STATIONS.DB is not.
  // (A version found by its checksum is no base record: its written
  // checksum is of its own step.)
  uint32_t in_step = base.record.sheet.empty() ? 0 : base.record.written_crc;
  if (in_step != 0) {
    base.in_step = Crc32(0, current) == in_step;
  } else {
    in_step =
        base.record.base_crc != 0 ? base.record.base_crc : Crc32(0, bytes);
  }
  if (!base.in_step) base.steps = StepsSince(in_step);
  base.db.assign(bytes);
  return base;
}

MergedImport MergeImport(const Sheet& sheet, const Import& import,
                         std::string_view current, bool as_is) {
  MergedImport out;
  if (as_is || !import.stop.done()) return out;
  // A sheet that gives STATIONS.DB as it stands changes nothing, whatever
  // it was made of: no base is looked for.
  if (import.db == current) {
    out.base.kind = SheetBase::kCurrent;
    out.unchanged = true;
    return out;
  }
  out.base = FindBase(sheet, current);
  const auto warn = [&](std::string kind, std::string text) {
    out.findings.push_back(
        {0, false, std::move(text), sheet.file, std::move(kind)});
  };
  switch (out.base.kind) {
    case SheetBase::kCurrent:
      return out;
    case SheetBase::kElsewhere:
      warn("elsewhere",
           "this workbook was exported from a " + std::string(kDatabaseFile) +
               " that this folder's history does not keep (a workbook from "
               "elsewhere?): W imports it as it stands");
      [[fallthrough]];
    case SheetBase::kNone:
      // A sheet of another installation changes most stations.
      if (current.size() == kDatabaseSize) {
        const int changed = ChangedStations(current, import.db);
        if (changed > kRecordCount / 2) {
          warn("stranger",
               "W would change " + std::to_string(changed) +
                   " of 512 stations, and this folder's history knows no "
                   "export of this sheet: does this sheet belong to this "
                   "installation?");
        }
      }
      return out;
    case SheetBase::kOlder:
      break;
  }
  out.merged = true;
  out.merge = MergeSheet(import, out.base.db,
                         BaseAsRead(sheet.file, out.base.db), current);
  if (!out.merge.conflicts.empty()) {
    TellConflicts(sheet, import, current, out);
    return out;
  }
  // In step with what its last import wrote, the newer values that import
  // kept are kept again, and told while the sheet shows older ones.
  const bool in_step = out.base.in_step;
  const int kept = out.merge.kept_stations;
  if (in_step && kept == 0) return out;
  warn("merged",
       in_step ? InStepText(out.merge) : MergeText(out.base, out.merge));
  out.findings.back().summary =
      std::string(kDatabaseFile) +
      (in_step ? " newer than this sheet: "
               : " changed " + SinceText(out.base) + ": ") +
      std::to_string(kept) + (in_step ? " station" : " newer station") +
      (kept == 1 ? " kept, " : "s kept, ") +
      std::to_string(out.merge.sheet_stations) + " of this sheet's added";
  return out;
}

std::string KeptText(const MergedImport& merged) {
  if (merged.base.in_step) {
    return "kept: newer in " + std::string(kDatabaseFile) +
           ", as the last import of this sheet kept it";
  }
  return "kept: changed in " + std::string(kDatabaseFile) + " " +
         SinceText(merged.base);
}

std::vector<Finding> AllFindings(const Sheet& sheet, const Import& import,
                                 const MergedImport& merged,
                                 std::string_view current) {
  std::vector<Finding> findings = merged.findings;
  // Columns sorted are looked for in what W writes: the merge keeps
  // STATIONS.DB's values where only STATIONS.DB changed them.
  bool moved = false;
  for (Finding& finding :
       SheetFindings(sheet, import, current,
                     merged.merged ? std::string_view(merged.merge.db)
                                   : std::string_view())) {
    moved = moved || finding.kind == "moved";
    findings.push_back(std::move(finding));
  }
  // Columns sorted say why most stations would change.
  if (moved) {
    std::erase_if(findings,
                  [](const Finding& f) { return f.kind == "stranger"; });
  }
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

void RecordImportBase(const Sheet& sheet, const Import& import,
                      const MergedImport& merged,
                      std::optional<uint32_t> written_crc) {
  Record record;
  record.carried_crc = sheet.carried_base;
  // Merged, what was written is other than the sheet: the sheet is in step
  // with it until STATIONS.DB changes.
  if (merged.merged) {
    record.written_crc =
        written_crc.has_value() ? *written_crc : Crc32(0, merged.merge.db);
  }
  RecordSheetBase(sheet.file, "import " + sheet.file, import.db, record,
                  /*look_first=*/merged.unchanged);
}
