// The findings of a sheet, by the import's own rules.

#include "findings.h"

#include <algorithm>
#include <cstring>
#include <cstddef>
#include <map>
#include <unordered_map>
#include <utility>

#include "fieldrules.h"
#include "placement.h"
#include "stationrecord.h"
#include "status.h"
#include "useridcheck.h"

namespace {

// Findings of one kind past this many are summed up in one line, and so are
// all past this many in all, so that a screen or a console can hold them.
constexpr int kFindingsOfAKind = 20;
constexpr size_t kFindingsInAll = 150;

class Findings {
 public:
  explicit Findings(std::string file) : file_(std::move(file)) {}
  void Add(int line, bool error, std::string kind, std::string text) {
    findings_.push_back({line, error, std::move(text), file_, std::move(kind)});
  }
  std::vector<Finding>& all() { return findings_; }

 private:
  std::string file_;
  std::vector<Finding> findings_;
};

// The import's defaults, each as a warning on its line.
class FindingsReport : public ImportReport {
 public:
  FindingsReport(const Sheet& sheet, Findings& findings)
      : sheet_(sheet), findings_(findings) {}
  void Defaulted(int, DefaultedField field, std::string_view typed,
                 std::string_view replacement) override {
    const std::string_view name = kColumns[ColumnOf(field)].name;
    findings_.Add(NumberOf(sheet_, line_), false, std::string(name),
                  FieldName(sheet_, line_, ColumnOf(field), name) + " " +
                      Quoted(typed) + " is replaced by the default " +
                      std::string(replacement));
  }
  void RecordDone(int) override {}
  void set_line(int line) { line_ = line; }

 private:
  const Sheet& sheet_;
  Findings& findings_;
  int line_ = 0;
};

// What W keeps of a field other than what was typed, without a message.
// `told_line` is whether the sheet's reader has told something of the line
// as a whole (more fields than 12), which its letters then show.
void CheckField(const Sheet& sheet, int k, bool told_line, Findings& out) {
  const SheetLine& line = sheet.lines[k];
  const int number = NumberOf(sheet, k);
  const auto named = [&](int column, std::string_view csv_name) {
    return FieldName(sheet, k, column, csv_name);
  };
  for (int column = 0; column < kFieldsPerLine; ++column) {
    const SheetField& field = line.fields[column];
    const auto name = [&named, column] {
      return named(column, "column " + std::to_string(column + 1));
    };
    if (field.length > kMaxFieldLength) {
      out.Add(number, false, "long field",
              name() + " has " + std::to_string(field.length) +
                  " characters; W reads only the first 49");
    }
    // A label keeps its NUL bytes; the others end at the first.
    const bool label = column == kLabel1Column || column == kLabel2Column;
    if (column >= kUserIdColumn && !label &&
        field.text.find('\0') != std::string_view::npos) {
      out.Add(number, false, "NUL",
              name() + " " + Quoted(field.text) +
                  " holds a NUL byte; W ignores it and all after it");
    }
  }
  // What W stores of a label, which R could not write back to a CSV sheet.
  for (int column : {kLabel1Column, kLabel2Column}) {
    const std::string_view stored =
        line.fields[column].text.substr(0, kLabelSize);
    const std::string_view what = WhatCsvCannotCarry(stored);
    if (what.empty()) continue;
    out.Add(number, false, "CSV character",
            named(column, kColumns[column].name) + " " + Quoted(stored) +
                " holds " + std::string(what) +
                ", which STATIONS.csv cannot carry: keep this installation "
                "in STATIONS.xlsx, or take it out");
  }
  const SheetField& id = line.fields[kUserIdColumn];
  if (UpToNul(id.text).size() > static_cast<size_t>(kUserIdSize)) {
    out.Add(number, false, "long UserId",
            named(kUserIdColumn, "UserId") + " " + Quoted(id.text) +
                " is longer than 4 characters; W keeps " +
                Quoted(id.text.substr(0, kUserIdSize)));
  }
  for (int column : {kLabel1Column, kLabel2Column}) {
    const SheetField& label = line.fields[column];
    if (label.text.size() <= static_cast<size_t>(kLabelSize)) continue;
    const bool split = (label.text[kLabelSize] & 0xC0) == 0x80;
    out.Add(number, false, "long label",
            named(column, kColumns[column].name) + " " + Quoted(label.text) +
                " is longer than 16 characters; W keeps " +
                Quoted(label.text.substr(0, kLabelSize)) +
                (split ? ", cut in the middle of a UTF-8 character" : ""));
  }
  for (int column : {kBed1Column, kBed2Column}) {
    const std::string_view bed = UpToNul(line.fields[column].text);
    if (bed.size() > 1 && IsDigitOrLetter(bed[0])) {
      out.Add(number, false, "long bed",
              named(column, kColumns[column].name) + " " + Quoted(bed) +
                  " has more than one character; W keeps " +
                  Quoted(bed.substr(0, 1)));
    }
  }
  const std::string_view letters = UpToNul(line.fields[kLetterColumn].text);
  if (!told_line && std::any_of(letters.begin(), letters.end(),
                                [](char c) { return LetterBit(c) == 0; })) {
    out.Add(number, false, "letters",
            named(kLetterColumn, "letters") + " " + Quoted(letters) +
                " hold characters other than A to P, which W passes over");
  }
}

// Why W cannot place the lines: a station given twice or missing where
// each line names one, or else each line that names another station than
// its own.
void CheckPlaces(const Sheet& sheet, Findings& out) {
  const std::string word(sheet.names.line);
  const PlaceProblems problems = FindPlaceProblems(sheet);
  if (problems.each_line_names_a_station) {
    for (const StationNamedTwice& twice : problems.twice) {
      out.Add(NumberOf(sheet, twice.second_line), true, "twice",
              NamedTwiceText(sheet, twice) + " (a copied " + word +
                  "?): remove the one given twice, or " +
                  ExportAfresh(sheet) + " and make the edit again");
    }
    for (int station : problems.missing) {
      out.Add(0, true, "missing",
              MissingText(sheet, station) + " (a deleted or cleared " + word +
                  "?): put it back, or " + ExportAfresh(sheet) +
                  " and make the edit again");
    }
    return;
  }
  for (int k = 0; k < kRecordCount; ++k) {
    const SheetLine& line = sheet.lines[k];
    if (InOwnPlace(line, k)) continue;
    out.Add(NumberOf(sheet, k), true, "place",
            std::string(sheet.names.place_columns) + " name port " +
                Quoted(UpToNul(line.fields[kPortColumn].text)) + ", position " +
                Quoted(UpToNul(line.fields[kPositionColumn].text)) +
                ", but this " + word + " is the station on " + StationName(k) +
                "; W refuses a sheet whose " + word +
                "s are neither each in its place nor each station's once");
  }
}

// The bytes of a station that the sheet's columns 3 to 12 give: from its
// UserId to its letters.
std::string_view StationValues(const char* record) {
  constexpr size_t kFirst = offsetof(StationRecord, UserId);
  constexpr size_t kEnd = offsetof(StationRecord, LetterMask) + 2;
  return std::string_view(record + kFirst, kEnd - kFirst);
}

// A character field as a message shows it: without the NUL bytes that end
// it.
std::string ShownText(const char* bytes, size_t size) {
  return Quoted(UpToNul(std::string_view(bytes, size)));
}

// The stations whose line would give them the values that another station
// holds in `db` now, and not their own: the mark of columns 3 to 12 sorted
// without columns 1 and 2, which W imports as they stand.
void CheckMoved(const Sheet& sheet, const Placement& placement,
                const std::vector<StationRecord>& records, std::string_view db,
                Findings& out) {
  const auto own = [&](int station) {
    return StationValues(db.data() + size_t{kRecordSize} * station) ==
           StationValues(reinterpret_cast<const char*>(
               &records[static_cast<size_t>(station)]));
  };
  int changed = 0;
  for (int station = 0; station < kRecordCount; ++station) {
    changed += !own(station);
  }
  if (changed == 0) return;
  std::unordered_map<std::string_view, int> holder;
  holder.reserve(kRecordCount);
  for (int station = 0; station < kRecordCount; ++station) {
    holder.emplace(StationValues(db.data() + size_t{kRecordSize} * station),
                   station);
  }
  const std::string word(sheet.names.line);
  for (int station = 0; station < kRecordCount; ++station) {
    const int k = placement.line_of[station];
    if (!sheet.lines[k].present) continue;
    if (own(station)) continue;
    const std::string_view values = StationValues(
        reinterpret_cast<const char*>(&records[static_cast<size_t>(station)]));
    const auto other = holder.find(values);
    if (other == holder.end()) continue;
    const char* was = db.data() + size_t{kRecordSize} * other->second;
    out.Add(NumberOf(sheet, k), false, "moved",
            word + " " + std::to_string(NumberOf(sheet, k)) + " (" +
                StationName(station) + ") holds the values of " +
                StationName(other->second) + " (UserId " +
                ShownText(was + offsetof(StationRecord, UserId), kUserIdSize) +
                ", " +
                ShownText(was + offsetof(StationRecord, Label1), kLabelSize) +
                "): were some columns sorted without " +
                std::string(sheet.names.place_columns) + "?");
  }
}

// Where a note of the sheet's reader names what W stores of its field and
// that is other than the text read, the stored value goes in its finding.
// `notes` are those notes, each with the index of its finding in `out`.
void NameStoredValues(
    const Sheet& sheet, const Placement& placement,
    const std::vector<StationRecord>& records,
    const std::vector<std::pair<size_t, const CellNote*>>& notes,
    Findings& out) {
  std::vector<int> station_of(kRecordCount);
  for (int station = 0; station < kRecordCount; ++station) {
    station_of[static_cast<size_t>(placement.line_of[station])] = station;
  }
  for (const auto& [index, note] : notes) {
    const std::string stored =
        StoredText(records[static_cast<size_t>(
                       station_of[static_cast<size_t>(note->line)])],
                   note->column);
    const std::string_view read =
        sheet.lines[static_cast<size_t>(note->line)].fields[note->column].text;
    if (stored == read) continue;
    std::string& text = out.all()[index].text;
    text.insert(text.size() - note->text.size() + note->stored_at,
                std::string(note->stored_words) + Quoted(stored));
  }
}

// Duplicates as typed, then those that only W's storing makes: the first
// kFindingsOfAKind pairs (by first line, then second) and how many more.
// `records` are those that W makes of the lines, by station.
void CheckDuplicates(const Sheet& sheet, const Placement& placement,
                     const std::vector<StationRecord>& records,
                     Findings& out) {
  std::vector<StationKey> typed(kRecordCount), written(kRecordCount);
  for (int station = 0; station < kRecordCount; ++station) {
    const int k = placement.line_of[station];
    typed[k] = TypedKey(sheet.lines[k]);
    written[k] = WrittenKey(records[static_cast<size_t>(station)]);
  }
  int told = 0, more = 0, last_line = 0;
  const std::string word(sheet.names.line);
  // `text` makes the finding's text, only for a pair that is shown.
  const auto tell = [&](int i, int j, const auto& text) {
    if (!sheet.lines[i].present && !sheet.lines[j].present) {
      return;  // Told as a short sheet.
    }
    if (told == kFindingsOfAKind) {
      ++more;
      return;
    }
    ++told;
    last_line = NumberOf(sheet, j);
    out.Add(last_line, true, "duplicate", text());
  };
  for (const auto& [i, j] : DuplicatePairs(typed)) {
    tell(i, j, [&, i = i, j = j] {
      const char bed = SharedBed(typed[i], typed[j]);
      return "duplicate of " + word + " " + std::to_string(NumberOf(sheet, i)) +
             ": UserId " +
             Quoted(UpToNul(std::string_view(typed[i].user_id, kUserIdSize))) +
             " and bed " + Quoted(std::string_view(&bed, 1));
    });
  }
  for (const auto& [i, j] : DuplicatePairs(written)) {
    if (AreDuplicates(typed[i], typed[j])) continue;  // Told above.
    tell(i, j, [&, i = i, j = j] {
      const char bed = SharedBed(written[i], written[j]);
      return "duplicate of " + word + " " + std::to_string(NumberOf(sheet, i)) +
             " once W stores them: UserId " +
             Quoted(std::string_view(written[i].user_id, kUserIdSize)) +
             " and bed " + Quoted(std::string_view(&bed, 1));
    });
  }
  if (more > 0) {
    out.Add(last_line, true, "duplicates summed up",
            "and " + std::to_string(more) + " more like it");
    out.all().back().hidden = more;
  }
}

// Keeps the first kFindingsOfAKind findings of each kind, in line order, and
// sums up the rest of a kind in one line where its next one would stand.
std::vector<Finding> Bounded(std::vector<Finding> findings) {
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const Finding& a, const Finding& b) { return a.line < b.line; });
  std::map<std::string, int> seen;
  std::vector<Finding> kept;
  for (const Finding& finding : findings) {
    const int count = ++seen[finding.kind];
    if (count <= kFindingsOfAKind) kept.push_back(finding);
  }
  for (const auto& [kind, count] : seen) {
    if (count <= kFindingsOfAKind) continue;
    const auto first =
        std::find_if(findings.begin(), findings.end(),
                     [&kind = kind, n = 0](const Finding& f) mutable {
                       return f.kind == kind && ++n == kFindingsOfAKind + 1;
                     });
    Finding more = *first;
    more.text =
        "and " + std::to_string(count - kFindingsOfAKind) + " more like it";
    more.hidden = count - kFindingsOfAKind;
    kept.push_back(more);
  }
  std::stable_sort(
      kept.begin(), kept.end(),
      [](const Finding& a, const Finding& b) { return a.line < b.line; });
  if (kept.size() > kFindingsInAll) {
    // The rest, errors and warnings each in one line after the last kept.
    const size_t keep = kFindingsInAll - 2;
    Finding more_errors = kept[keep], more_warnings = more_errors;
    more_errors.error = true;
    more_warnings.error = false;
    more_errors.hidden = more_warnings.hidden = 0;
    for (size_t i = keep; i < kept.size(); ++i) {
      (kept[i].error ? more_errors : more_warnings).hidden +=
          std::max(kept[i].hidden, 1);
    }
    kept.resize(keep);
    for (Finding* more : {&more_errors, &more_warnings}) {
      if (more->hidden == 0) continue;
      more->text = "and " + std::to_string(more->hidden) + " more " +
                   (more->error ? "errors" : "warnings");
      more->kind = "more";
      kept.push_back(*more);
    }
  }
  return kept;
}

}  // namespace

std::vector<Finding> SheetFindings(const Sheet& sheet, std::string_view db) {
  Findings out(sheet.file);
  if (!sheet.refusal.empty()) {
    out.Add(0, true, "sheet",
            "W cannot read it as a sheet of stations: " + sheet.refusal);
    return out.all();
  }
  const PlaceNames& names = sheet.names;
  const std::string word(names.line);
  const Placement placement = PlaceLines(sheet);
  if (placement.refused_line >= 0) CheckPlaces(sheet, out);
  std::vector<bool> told_line(kRecordCount, false);
  // The notes that name what W stores of their field, by their finding.
  std::vector<std::pair<size_t, const CellNote*>> stored_notes;
  for (const CellNote& note : sheet.notes) {
    if (note.stored_at != std::string::npos && note.line >= 0) {
      stored_notes.push_back({out.all().size(), &note});
    }
    out.Add(NumberOf(sheet, note), false, note.kind, NoteText(sheet, note));
    if (note.column < 0 && note.line >= 0) {
      told_line[static_cast<size_t>(note.line)] = true;
    }
  }
  FindingsReport report(sheet, out);
  SilentImportReport silent;
  std::vector<StationRecord> records(kRecordCount);
  for (int station = 0; station < kRecordCount; ++station) {
    const int k = placement.line_of[station];
    const SheetLine& line = sheet.lines[k];
    // A missing line is told once, as a short sheet, not field by field.
    if (line.present) CheckField(sheet, k, told_line[k], out);
    report.set_line(k);
    records[station] = ImportRecord(
        line, station,
        line.present ? static_cast<ImportReport&>(report) : silent);
  }
  if (!stored_notes.empty()) {
    NameStoredValues(sheet, placement, records, stored_notes, out);
  }
  CheckDuplicates(sheet, placement, records, out);
  if (db.size() == kDatabaseSize) CheckMoved(sheet, placement, records, db, out);
  const std::string lines = std::to_string(sheet.line_count);
  if (sheet.line_count < kRecordCount - 1) {
    out.Add(NumberOf(sheet, sheet.line_count), true, "short",
            "the sheet ends after " + lines + " " + std::string(names.lines) +
                ": W refuses a sheet of fewer than 511, whose missing "
                "stations all read as the same empty station");
  } else if (sheet.line_count == kRecordCount - 1) {
    out.Add(NumberOf(sheet, kRecordCount - 1), false, "short",
            "the sheet ends after " + lines + " " + std::string(names.lines) +
                ": W gives the last station every default");
  }
  if (sheet.more_lines) {
    out.Add(NumberOf(sheet, kRecordCount), false, "more",
            std::string(names.lines) + " after " + word + " " +
                std::to_string(NumberOf(sheet, kRecordCount - 1)) +
                ", which W never reads");
  }
  return Bounded(std::move(out.all()));
}

std::string FindingLine(const Finding& finding) {
  std::string where = finding.file;
  if (finding.line > 0) where += ":" + std::to_string(finding.line);
  return where + (finding.error ? ": error: " : ": warning: ") + finding.text;
}

Finding CannotOpenFinding(std::string_view file_name, FileProblem problem) {
  if (problem == FileProblem::kMissing) {
    return {0, true, "could not find " + std::string(file_name) + " file",
            std::string(file_name)};
  }
  return {0, true,
          "could not read " + std::string(file_name) +
              " file: " + CauseLine(file_name, problem, false),
          std::string(file_name)};
}

Finding CannotReadFinding(std::string_view file_name) {
  return {0, true, "could not read " + std::string(file_name) + " file",
          std::string(file_name)};
}
