// The findings of a sheet, by the import's own rules.

#include "findings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "fieldrules.h"
#include "movedcontents.h"
#include "placement.h"
#include "stationrecord.h"
#include "status.h"
#include "useridcheck.h"
#include "utf8.h"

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

// The number of characters of `text`: of UTF-8 where it is UTF-8 (as a
// person typed it), otherwise of bytes.
size_t CharacterCount(std::string_view text) {
  if (!IsUtf8(text)) return text.size();
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(),
      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether the first `size` bytes of `text` end in the middle of a UTF-8
// character.
bool CutsUtf8Character(std::string_view text, size_t size) {
  for (size_t i = 0; i < size;) {
    const size_t length =
        std::max<size_t>(DecodeUtf8(text.substr(i)).length, 1);
    if (i + length > size) return length > 1;
    i += length;
  }
  return false;
}

// What W keeps of a label longer than 16 bytes, as a warning, or "" where
// it loses nothing but the NUL bytes that pad it.
std::string LabelCut(const Sheet& sheet, int k, int column) {
  const std::string_view text =
      sheet.lines[static_cast<size_t>(k)].fields[column].text;
  const size_t last = text.find_last_not_of('\0');
  if (last == std::string_view::npos || last < size_t{kLabelSize}) return "";
  const std::string_view kept = text.substr(0, kLabelSize);
  const std::string name = FieldName(sheet, k, column) + " " + Quoted(text);
  if (kept.back() == '\0') {
    // What was typed after the padding that the export writes.
    return name +
           " holds text after the NUL bytes that fill it to 16; W "
           "keeps " +
           Quoted(UpToNul(kept));
  }
  const std::string_view typed = text.substr(0, last + 1);
  const size_t characters = CharacterCount(typed);
  return name +
         (characters > size_t{kLabelSize}
              ? std::string(" is longer than 16 characters")
              : " takes " + std::to_string(typed.size()) +
                    " bytes in UTF-8, more than the 16 of a label") +
         "; W keeps " + Quoted(kept) +
         (CutsUtf8Character(text, kLabelSize)
              ? ", cut in the middle of a UTF-8 character"
              : "");
}

// What W keeps of a field other than what was typed, without a message.
// `told_line` is whether the sheet's reader has told something of the line
// as a whole (more fields than 12), which its letters then show;
// `defaulted` the mask of the line's fields that take a default (a bit per
// DefaultedField).
void CheckField(const Sheet& sheet, int k, bool told_line, unsigned defaulted,
                Findings& out) {
  const SheetLine& line = sheet.lines[k];
  const int number = NumberOf(sheet, k);
  const auto named = [&](int column) { return FieldName(sheet, k, column); };
  for (int column = 0; column < kFieldsPerLine; ++column) {
    const SheetField& field = line.fields[column];
    if (field.length > kMaxFieldLength) {
      out.Add(number, false, "long field",
              named(column) + " has " + std::to_string(field.length) +
                  " characters; W reads only the first 49");
    }
    // A label keeps its NUL bytes; the others end at the first.
    const bool label = column == kLabel1Column || column == kLabel2Column;
    if (column >= kUserIdColumn && !label &&
        field.text.find('\0') != std::string_view::npos) {
      out.Add(number, false, "NUL",
              named(column) + " " + Quoted(field.text) +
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
            named(column) + " " + Quoted(stored) + " holds " +
                std::string(what) +
                ", which STATIONS.csv cannot carry: keep this installation "
                "in STATIONS.xlsx, or take it out");
  }
  // A UserId that takes its default is told once, by its default.
  const SheetField& id = line.fields[kUserIdColumn];
  const unsigned id_bit = 1u << static_cast<int>(DefaultedField::kUserId);
  if ((defaulted & id_bit) == 0 &&
      UpToNul(id.text).size() > static_cast<size_t>(kUserIdSize)) {
    out.Add(number, false, "long UserId",
            named(kUserIdColumn) + " " + Quoted(id.text) +
                " is longer than 4 characters; W keeps " +
                Quoted(id.text.substr(0, kUserIdSize)));
  }
  for (int column : {kLabel1Column, kLabel2Column}) {
    std::string cut = LabelCut(sheet, k, column);
    if (!cut.empty()) out.Add(number, false, "long label", std::move(cut));
  }
  for (int column : {kBed1Column, kBed2Column}) {
    const std::string_view bed = UpToNul(line.fields[column].text);
    if (bed.size() > 1 && IsDigitOrLetter(bed[0])) {
      out.Add(number, false, "long bed",
              named(column) + " " + Quoted(bed) +
                  " has more than one character; W keeps " +
                  Quoted(bed.substr(0, 1)));
    }
  }
  // Commas in the letters end fields past the twelfth, which the reader
  // tells of.
  std::string_view letters = UpToNul(line.fields[kLetterColumn].text);
  letters = letters.substr(0, letters.find(','));
  if (!told_line && std::any_of(letters.begin(), letters.end(),
                                [](char c) { return LetterBit(c) == 0; })) {
    out.Add(number, false, "letters",
            named(kLetterColumn) + " " + Quoted(letters) +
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
                  "?): remove the one given twice, or " + ExportAfresh(sheet) +
                  " and make the edit again");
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

// "Label1", "Label1 to Letters", "UserId, Label1 and Bed1": columns as the
// header names them.
std::string ColumnNames(const std::vector<int>& columns) {
  const auto name = [](int c) { return std::string(kColumns[c].name); };
  if (columns.size() == 1) return name(columns[0]);
  if (columns.back() - columns.front() + 1 ==
      static_cast<int>(columns.size())) {
    return name(columns.front()) + " to " + name(columns.back());
  }
  std::string names;
  for (size_t i = 0; i < columns.size(); ++i) {
    names += std::string(i == 0                    ? ""
                         : i + 1 == columns.size() ? " and "
                                                   : ", ") +
             name(columns[i]);
  }
  return names;
}

// "column D (Label1)", "columns D to L (Label1 to Letters)", "columns C,
// D and F (UserId, Label1 and Bed1)": columns as a spreadsheet program and
// the header name them.
std::string ColumnsText(const std::vector<int>& columns) {
  if (columns.size() == 1) {
    return "column " + ColumnLetter(columns[0]) + " (" + ColumnNames(columns) +
           ")";
  }
  std::string letters;
  if (columns.back() - columns.front() + 1 ==
      static_cast<int>(columns.size())) {
    letters =
        ColumnLetter(columns.front()) + " to " + ColumnLetter(columns.back());
  } else {
    for (size_t i = 0; i < columns.size(); ++i) {
      letters += std::string(i == 0                    ? ""
                             : i + 1 == columns.size() ? " and "
                                                       : ", ") +
                 ColumnLetter(columns[i]);
    }
  }
  return "columns " + letters + " (" + ColumnNames(columns) + ")";
}

// How many rows of a group of moved columns a finding shows.
constexpr size_t kShownMovedRows = 3;

// Each group of columns sorted without columns 1 and 2, one warning each,
// with its first rows and the values they would take.
void CheckMoved(const Sheet& sheet, const Import& import,
                std::string_view current, std::string_view written,
                Findings& out) {
  std::vector<bool> moved(kRecordCount, false);
  for (const MovedColumns& group :
       FindMovedColumns(sheet, import, current, written)) {
    std::vector<MovedColumns::Row> rows = group.rows;
    std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      return import.placement.line_of[a.station] <
             import.placement.line_of[b.station];
    });
    std::string shown;
    for (size_t i = 0; i < rows.size() && i < kShownMovedRows; ++i) {
      const int k = import.placement.line_of[rows[i].station];
      std::string values;
      for (int column : group.telling) {
        const std::string_view bytes = std::string_view(current).substr(
            size_t{kRecordSize} * rows[i].from + kColumns[column].offset,
            kColumns[column].size);
        values += std::string(values.empty() ? "" : ", ") +
                  std::string(kColumns[column].name) + " " +
                  Quoted(UpToNul(bytes));
      }
      shown += (i == 0 ? "" : "; ") + std::string(sheet.names.line) + " " +
               std::to_string(NumberOf(sheet, k)) + " (" +
               StationName(rows[i].station) + ") holds those of " +
               StationName(rows[i].from) + " (" + values + ")";
    }
    if (rows.size() > kShownMovedRows) {
      shown +=
          "; and " + std::to_string(rows.size() - kShownMovedRows) + " more";
    }
    int added = 0;
    for (const MovedColumns::Row& row : rows) {
      added += !moved[static_cast<size_t>(row.station)];
      moved[static_cast<size_t>(row.station)] = true;
    }
    const std::string columns = ColumnsText(group.columns);
    out.Add(0, false, "moved",
            columns + (group.columns.size() == 1 ? " holds" : " hold") +
                " the values of other stations in " +
                std::to_string(rows.size()) +
                " rows, the mark of columns sorted without columns A and "
                "B: " +
                shown);
    out.all().back().moved = added;
    out.all().back().summary =
        std::to_string(rows.size()) + " rows hold another station's " +
        ColumnNames(group.columns) + ": columns sorted without A and B?";
  }
}

// Where a note of the sheet's reader names what W stores of its field and
// that is other than the text read, the stored value goes in its finding.
// `notes` are those notes, each with the index of its finding in `out`.
void NameStoredValues(
    const Sheet& sheet, const Import& import,
    const std::vector<std::pair<size_t, const CellNote*>>& notes,
    Findings& out) {
  std::vector<int> station_of(kRecordCount);
  for (int station = 0; station < kRecordCount; ++station) {
    station_of[static_cast<size_t>(import.placement.line_of[station])] =
        station;
  }
  for (const auto& [index, note] : notes) {
    StationRecord record;
    std::memcpy(
        static_cast<void*>(&record),
        import.db.data() +
            size_t{kRecordSize} * station_of[static_cast<size_t>(note->line)],
        kRecordSize);
    const std::string stored = StoredText(record, note->column);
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
void CheckDuplicates(const Sheet& sheet, const Import& import, Findings& out) {
  const std::vector<StationKey>& typed = import.typed;
  const std::vector<StationKey>& written = import.written;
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

// Each other worksheet of a workbook that gives other stations than the
// one read: W cannot tell which was edited, and refuses.
void CheckOthers(const Sheet& sheet, const Import& import, Findings& out) {
  for (size_t i = 0; i < import.others_differ.size(); ++i) {
    const int differ = import.others_differ[i];
    if (differ == 0) continue;
    out.Add(0, true, "other sheet",
            "its sheet \"" + sheet.others[i].name + "\" holds stations too, " +
                std::to_string(differ) + " of them otherwise than " +
                sheet.source +
                ", which W reads: delete the sheet that was not edited, or "
                "copy its edits into the other");
  }
}

// Whether `note` is the reader's word on another worksheet that
// CheckOthers() tells as an error.
bool IsToldAsError(const Sheet& sheet, const Import& import,
                   const CellNote& note) {
  if (note.kind != kUnreadStationsKind) return false;
  for (size_t i = 0; i < import.others_differ.size(); ++i) {
    if (import.others_differ[i] != 0 &&
        note.text.find("\"" + sheet.others[i].name + "\"") !=
            std::string::npos) {
      return true;
    }
  }
  return false;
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
    more.moved = 0;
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

std::vector<Finding> SheetFindings(const Sheet& sheet, const Import& import,
                                   std::string_view current,
                                   std::string_view written) {
  Findings out(sheet.file);
  if (!sheet.refusal.empty()) {
    out.Add(sheet.refusal_line, true, "sheet",
            "W cannot read it as a sheet of stations: " + sheet.refusal);
    return out.all();
  }
  const PlaceNames& names = sheet.names;
  const std::string word(names.line);
  const bool placed = import.placement.refused_line < 0;
  if (!placed) CheckPlaces(sheet, out);
  CheckOthers(sheet, import, out);
  std::vector<char> told_line(kRecordCount, false);
  // A line that W refuses for what its reader says is misread as a whole:
  // nothing more is said of its fields.
  std::vector<char> refused_line(kRecordCount, false);
  // The notes that name what W stores of their field, by their finding.
  std::vector<std::pair<size_t, const CellNote*>> stored_notes;
  for (const CellNote& note : sheet.notes) {
    if (IsToldAsError(sheet, import, note)) continue;
    if (note.stored_at != std::string::npos && note.line >= 0) {
      stored_notes.push_back({out.all().size(), &note});
    }
    out.Add(NumberOf(sheet, note), note.refuses, note.kind,
            NoteText(sheet, note));
    if (note.column < 0 && note.line >= 0) {
      told_line[static_cast<size_t>(note.line)] = true;
    }
    if (note.refuses && note.line >= 0) {
      refused_line[static_cast<size_t>(note.line)] = true;
    }
  }
  // The fields that take a default, a bit per field, by station.
  std::vector<unsigned> defaulted(kRecordCount, 0);
  for (const DefaultedValue& d : import.defaulted) {
    defaulted[static_cast<size_t>(d.index)] |= 1u << static_cast<int>(d.field);
  }
  size_t next_default = 0;
  for (int station = 0; station < kRecordCount; ++station) {
    const int k = import.placement.line_of[station];
    const SheetLine& line = sheet.lines[k];
    // A missing line is told once, as a short sheet, not field by field.
    const bool told = line.present && !refused_line[k];
    // A line that W reads as typed has nothing to say of its fields but
    // where a label holds what the CSV sheet cannot carry.
    if (told && (!import.as_typed[station] ||
                 HoldsWhatCsvCannotCarry(line.fields[kLabel1Column].text) ||
                 HoldsWhatCsvCannotCarry(line.fields[kLabel2Column].text))) {
      CheckField(sheet, k, told_line[k], defaulted[station], out);
    }
    for (; next_default < import.defaulted.size() &&
           import.defaulted[next_default].index == station;
         ++next_default) {
      if (!told) continue;
      const DefaultedValue& d = import.defaulted[next_default];
      const int column = ColumnOf(d.field);
      out.Add(NumberOf(sheet, k), false, std::string(kColumns[column].name),
              FieldName(sheet, k, column) + " " + Quoted(d.typed) +
                  " is replaced by the default " + d.replacement);
      out.all().back().field_message = true;
    }
  }
  if (!stored_notes.empty()) NameStoredValues(sheet, import, stored_notes, out);
  // Where W takes the sheet, it holds no duplicate.
  if (!import.stop.done()) CheckDuplicates(sheet, import, out);
  CheckMoved(sheet, import, current, written, out);
  // A sheet whose lines are out of their places is told by them: a line
  // deleted or added moves all that follow it.
  const std::string lines = std::to_string(sheet.line_count);
  if (!placed) {
  } else if (sheet.line_count < kRecordCount - 1) {
    out.Add(NumberOf(sheet, sheet.line_count), true, "short",
            "the sheet ends after " + lines + " " + std::string(names.lines) +
                ": W refuses a sheet of fewer than 511, whose missing "
                "stations all read as the same empty station");
  } else if (sheet.line_count == kRecordCount - 1) {
    out.Add(NumberOf(sheet, kRecordCount - 1), false, "short",
            "the sheet ends after " + lines + " " + std::string(names.lines) +
                ": W gives the last station every default");
  }
  if (sheet.more_lines && placed) {
    out.Add(NumberOf(sheet, kRecordCount), false, "more",
            std::string(names.lines) + " after " + word + " " +
                std::to_string(NumberOf(sheet, kRecordCount - 1)) +
                ", which W never reads");
  }
  return Bounded(std::move(out.all()));
}

std::vector<Finding> SheetFindings(const Sheet& sheet,
                                   std::string_view current) {
  return SheetFindings(sheet, ImportSheet(sheet), current);
}

std::vector<std::string> ImportWarningLines(
    const Sheet& sheet, const std::vector<Finding>& findings) {
  const bool field_messages = !sheet.names.import_tells_warnings;
  const std::string start = "WARNING " + sheet.file;
  std::vector<std::string> lines;
  int told = 0, more = 0;
  bool moved = false;
  for (const Finding& finding : findings) {
    if (finding.error || (field_messages && finding.field_message)) continue;
    moved = moved || finding.kind == "moved";
    if (told == kToldWarnings) {
      more += std::max(finding.hidden, 1);
      continue;
    }
    ++told;
    lines.push_back(start +
                    (finding.line > 0 ? " " + std::string(sheet.names.line) +
                                            " " + std::to_string(finding.line)
                                      : std::string()) +
                    ": " + finding.text);
  }
  if (more > 0) {
    lines.push_back(start + ": " + std::to_string(more) +
                    (more == 1 ? " more warning" : " more warnings") +
                    ": stationedit check" +
                    (sheet.file == kSheetFile ? "" : " " + sheet.file) +
                    " lists them all");
  }
  if (moved) {
    lines.push_back(start +
                    ": if this is not what you meant, stationedit undo puts "
                    "back the STATIONS.DB this import replaces");
  }
  return lines;
}

namespace {

// What a kind of finding is, counted, for FindingKindLines().
struct KindText {
  std::string_view kind;
  std::string_view one, many;  // After the count.
};
constexpr KindText kKindTexts[] = {
    {"UserId", " UserId is replaced by its default",
     " UserIds are replaced by their defaults"},
    {"Bed1", " Bed1 is replaced by its default",
     " Bed1s are replaced by their defaults"},
    {"Bed2", " Bed2 is replaced by its default",
     " Bed2s are replaced by their defaults"},
    {"OnLine", " OnLine is replaced by its default",
     " OnLines are replaced by their defaults"},
    {"Priority", " Priority is replaced by its default",
     " Priorities are replaced by their defaults"},
    {"Privacy", " Privacy is replaced by its default",
     " Privacies are replaced by their defaults"},
    {"PagingEnabled", " PagingEnabled is replaced by its default",
     " PagingEnableds are replaced by their defaults"},
    {"long UserId", " UserId is cut to 4 characters",
     " UserIds are cut to 4 characters"},
    {"long label", " label is cut to 16 characters",
     " labels are cut to 16 characters"},
    {"long bed", " bed is cut to one character",
     " beds are cut to one character"},
    {"long field", " field is cut to 49 characters",
     " fields are cut to 49 characters"},
    {"letters", " letter field holds what is not A to P",
     " letter fields hold what is not A to P"},
    {"NUL", " field holds a NUL byte", " fields hold a NUL byte"},
    {"CSV character", " label holds what STATIONS.csv cannot carry",
     " labels hold what STATIONS.csv cannot carry"},
    {"quotes", " field is in double quotes", " fields are in double quotes"},
    {"UTF-8", " field holds UTF-8", " fields hold UTF-8"},
    {"lost character", " field holds a character lost to another character set",
     " fields hold a character lost to another character set"},
    {"character", " field holds a character the table cannot hold",
     " fields hold a character the table cannot hold"},
    {"extra fields", " line has more than 12 fields",
     " lines have more than 12 fields"},
    {"formula", " cell holds a formula", " cells hold a formula"},
    {"number", " cell holds a number, not text",
     " cells hold a number, not text"},
    {"date", " cell holds a date", " cells hold a date"},
    {"boolean", " cell holds a truth value", " cells hold a truth value"},
    {"cell error", " cell shows an error", " cells show an error"},
};

}  // namespace

std::vector<std::string> FindingKindLines(
    const std::vector<Finding>& findings) {
  std::vector<std::pair<std::string, int>> counts;  // In order of first.
  std::vector<std::string> lines;
  for (const Finding& finding : findings) {
    if (finding.kind == "more") continue;
    const int count = std::max(finding.hidden, 1);
    if (!finding.summary.empty()) {
      lines.push_back(finding.summary);
      continue;
    }
    std::string kind = finding.kind;
    if (kind == "duplicates summed up") kind = "duplicate";
    const auto it =
        std::find_if(counts.begin(), counts.end(),
                     [&](const auto& c) { return c.first == kind; });
    if (it == counts.end()) {
      counts.emplace_back(kind, count);
    } else {
      it->second += count;
    }
  }
  for (const auto& counted : counts) {
    const std::string& kind = counted.first;
    const int count = counted.second;
    const auto text =
        std::find_if(std::begin(kKindTexts), std::end(kKindTexts),
                     [&](const KindText& t) { return t.kind == kind; });
    std::string line = std::to_string(count);
    if (text != std::end(kKindTexts)) {
      line += std::string(count == 1 ? text->one : text->many);
    } else {
      line += (count == 1 ? " finding: " : " findings: ") + kind;
    }
    lines.push_back(line);
  }
  return lines;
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
