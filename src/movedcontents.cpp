// Finding the columns that were sorted without columns 1 and 2.

#include "movedcontents.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace {

// The columns whose values tell stations apart.
constexpr int kTellingColumns[] = {kUserIdColumn, kLabel1Column, kLabel2Column};

// Columns move together where they do in at least three of four rows.
constexpr int kAgreeing = 3, kOf = 4;

std::string_view FieldBytes(std::string_view db, int station, int column) {
  return db.substr(size_t{kRecordSize} * station + kColumns[column].offset,
                   kColumns[column].size);
}

bool AllNul(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return c == '\0'; });
}

// For each station, the other stations that hold its new value of a column
// now, where a few do and its own value is another; empty elsewhere.
using Sources = std::vector<std::vector<int>>;

// The sources of `column`, or none where it moved in too few rows to be a
// sort.
Sources SourcesOf(int column, const Sheet& sheet, const Import& import,
                  std::string_view records, std::string_view current) {
  int changed = 0;
  for (int station = 0; station < kRecordCount; ++station) {
    changed += FieldBytes(records, station, column) !=
               FieldBytes(current, station, column);
  }
  if (changed < kMovedRowsOfASort) return {};
  std::unordered_map<std::string_view, std::vector<int>> holders;
  holders.reserve(kRecordCount);
  for (int station = 0; station < kRecordCount; ++station) {
    const std::string_view value = FieldBytes(current, station, column);
    if (!AllNul(value)) holders[value].push_back(station);
  }
  Sources from(kRecordCount);
  int moved = 0;
  for (int station = 0; station < kRecordCount; ++station) {
    const int k = import.placement.line_of[station];
    if (!sheet.lines[static_cast<size_t>(k)].present) continue;
    const std::string_view value = FieldBytes(records, station, column);
    if (value == FieldBytes(current, station, column)) continue;
    const auto it = holders.find(value);
    if (it == holders.end() || it->second.size() > size_t{kFewStations}) {
      continue;
    }
    from[static_cast<size_t>(station)] = it->second;
    ++moved;
  }
  if (moved < kMovedRowsOfASort) return {};
  return from;
}

bool Share(const std::vector<int>& a, const std::vector<int>& b) {
  return std::find_first_of(a.begin(), a.end(), b.begin(), b.end()) != a.end();
}

// Whether two columns' sources agree, as one sort would move them.
bool Agree(const Sources& a, const Sources& b) {
  int shared = 0, same = 0;
  for (size_t s = 0; s < a.size(); ++s) {
    if (a[s].empty() || b[s].empty()) continue;
    ++shared;
    same += Share(a[s], b[s]);
  }
  return shared > 0 && same * kOf >= shared * kAgreeing;
}

// What the rows of a group tell of another column: it moved along with
// the group, it stayed, or nothing shows it (the stations it may have come
// from hold the value it has).
enum class Along { kMoved, kStayed, kUnseen };

// In each row where every station it may have come from holds another
// value of `column` than its own, whether the line holds one of theirs:
// in most such rows it moved along.
Along AlongOf(int column, const Sources& from, std::string_view records,
              std::string_view current) {
  int differ = 0, along = 0;
  for (int station = 0; station < kRecordCount; ++station) {
    const std::vector<int>& sources = from[static_cast<size_t>(station)];
    const std::string_view own = FieldBytes(current, station, column);
    if (sources.empty() ||
        std::any_of(sources.begin(), sources.end(), [&](int j) {
          return FieldBytes(current, j, column) == own;
        })) {
      continue;
    }
    ++differ;
    const std::string_view now = FieldBytes(records, station, column);
    along += std::any_of(sources.begin(), sources.end(), [&](int j) {
      return FieldBytes(current, j, column) == now;
    });
  }
  if (differ == 0) return Along::kUnseen;
  return along * kOf >= differ * kAgreeing ? Along::kMoved : Along::kStayed;
}

// The columns of a group: those it was found by, those that moved along,
// and those between or beside them that nothing shows to have stayed.
std::vector<int> GroupColumns(const std::vector<int>& telling,
                              const Sources& from, std::string_view records,
                              std::string_view current) {
  Along along[kFieldsPerLine];
  for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
    along[column] =
        std::find(telling.begin(), telling.end(), column) != telling.end()
            ? Along::kMoved
            : AlongOf(column, from, records, current);
  }
  bool in[kFieldsPerLine] = {};
  for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
    in[column] = along[column] == Along::kMoved;
  }
  // An unseen column beside one that moved is taken to have moved too, on
  // either side, as far as unseen columns reach.
  for (int column = kUserIdColumn + 1; column < kFieldsPerLine; ++column) {
    if (along[column] == Along::kUnseen && in[column - 1]) in[column] = true;
  }
  for (int column = kFieldsPerLine - 2; column >= kUserIdColumn; --column) {
    if (along[column] == Along::kUnseen && in[column + 1]) in[column] = true;
  }
  std::vector<int> columns;
  for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
    if (in[column]) columns.push_back(column);
  }
  return columns;
}

}  // namespace

std::vector<MovedColumns> FindMovedColumns(const Sheet& sheet,
                                           const Import& import,
                                           std::string_view current,
                                           std::string_view records) {
  if (records.empty()) records = import.db;
  // Lines out of their places are told as such: a deleted or added line
  // moves every line after it, and its own error says so.
  if (import.placement.refused_line >= 0 || current.size() != kDatabaseSize) {
    return {};
  }
  // A sort moves more stations than any edit: where fewer change at all,
  // nothing more is looked at.
  constexpr size_t kFirst = offsetof(StationRecord, UserId);
  constexpr size_t kSize = offsetof(StationRecord, LetterMask) + 2 - kFirst;
  int changed = 0;
  for (size_t at = kFirst; at < kDatabaseSize; at += kRecordSize) {
    changed +=
        std::memcmp(records.data() + at, current.data() + at, kSize) != 0;
  }
  if (changed < kMovedRowsOfASort) return {};
  std::vector<MovedColumns> groups;
  std::vector<Sources> sources;  // Of each group, narrowed by its columns.
  for (int column : kTellingColumns) {
    Sources from = SourcesOf(column, sheet, import, records, current);
    if (from.empty()) continue;
    size_t g = 0;
    while (g < groups.size() && !Agree(sources[g], from)) ++g;
    if (g == groups.size()) {
      groups.emplace_back();
      sources.push_back(std::move(from));
    } else {
      // The stations that both columns may have come from.
      for (size_t s = 0; s < from.size(); ++s) {
        std::vector<int>& both = sources[g][s];
        if (both.empty() || from[s].empty() || !Share(both, from[s])) continue;
        std::erase_if(both, [&](int j) {
          return std::find(from[s].begin(), from[s].end(), j) == from[s].end();
        });
      }
    }
    groups[g].telling.push_back(column);
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    MovedColumns& group = groups[g];
    group.columns = GroupColumns(group.telling, sources[g], records, current);
    for (int station = 0; station < kRecordCount; ++station) {
      const std::vector<int>& from = sources[g][static_cast<size_t>(station)];
      // Of the stations it may have come from, the one that holds most of
      // what the row holds now.
      int best = -1, best_count = -1;
      for (int j : from) {
        if (j == station) continue;
        int count = 0;
        for (int column : group.columns) {
          count += FieldBytes(current, j, column) ==
                   FieldBytes(records, station, column);
        }
        if (count > best_count) {
          best = j;
          best_count = count;
        }
      }
      if (best >= 0) group.rows.push_back({station, best});
    }
  }
  return groups;
}
