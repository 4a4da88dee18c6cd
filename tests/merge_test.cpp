// The three-way merge of a sheet: what the sheet changed is taken, what
// STATIONS.DB changed since the base is kept, and a field both changed
// otherwise is a conflict.

#include "merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "csvreader.h"
#include "fixtures.h"

namespace {

// `db` with field `column` (from UserId on) of station `station` set to
// `bytes` (as many as the field has).
std::string WithField(std::string db, int station, int column,
                      std::string_view bytes) {
  std::memcpy(db.data() + size_t{kRecordSize} * station +
                  kColumns[column].offset,
              bytes.data(), kColumns[column].size);
  return db;
}

std::string FieldOf(std::string_view db, int station, int column) {
  return std::string(db.substr(
      size_t{kRecordSize} * station + kColumns[column].offset,
      kColumns[column].size));
}

TEST(MergeSheetTest, EachFieldByWhoChangedItSinceTheBase) {
  const std::string base = ValidDatabase();
  const std::string label_a = "ROOM A" + std::string(10, '\0');
  const std::string label_b = "ROOM B" + std::string(10, '\0');
  // Station 3's Label1 in the sheet and in the database, station 4's
  // OnLine in the database, station 5's Bed1 in the sheet; station 6's
  // Label2 changed in both to the same; station 7's Label1 in both,
  // otherwise.
  std::string current = WithField(base, 3, kLabel1Column, label_a);
  current = WithField(current, 4, kOnLineColumn,
                      FieldOf(base, 4, kOnLineColumn) == "\1" ? "\0" : "\1");
  current = WithField(current, 6, kLabel2Column, label_b);
  current = WithField(current, 7, kLabel1Column, label_a);
  std::string sheet = ValidSheet();
  sheet = EditLine(sheet, 4, {{4, "ROOM A"}});
  sheet = EditLine(sheet, 6, {{6, "Q"}});
  sheet = EditLine(sheet, 7, {{5, "ROOM B"}});
  sheet = EditLine(sheet, 8, {{4, "ROOM C"}});
  const Import import = ImportSheet(ReadCsv(sheet));
  const Merge merge =
      MergeSheet(import, base, BaseAsRead("STATIONS.csv", base), current);
  std::string expected = WithField(current, 5, kBed1Column, "Q");
  EXPECT_EQ(merge.db, expected);
  ASSERT_EQ(merge.conflicts.size(), 1u);
  EXPECT_EQ(merge.conflicts[0].station, 7);
  EXPECT_EQ(merge.conflicts[0].column, kLabel1Column);
  EXPECT_EQ(merge.kept[4], 1u << kOnLineColumn);
  EXPECT_EQ(merge.kept[3], 0u);  // Changed in both, to the same.
  EXPECT_EQ(merge.kept_stations, 4);  // Stations 3, 4, 6 and 7.
  EXPECT_EQ(merge.sheet_stations, 1);
}

// What the export could not carry as it stood, or what a spreadsheet
// program made of it, is no change of the sheet.
TEST(MergeSheetTest, WhatTheExportCouldNotShowIsNoChange) {
  std::string base = ValidDatabase();
  base = WithField(base, 9, kOnLineColumn, "\7");  // No token shows it.
  const std::string current = WithField(base, 9, kLabel2Column,
                                        "NEW" + std::string(13, '\0'));
  // The sheet as exported, its UserId's zeros dropped as a spreadsheet
  // program drops them.
  std::string sheet;
  std::ostringstream marks;
  ExportStations(base, sheet, marks);
  ASSERT_EQ(FieldOf(base, 0, kUserIdColumn), "0000");
  sheet = EditLine(sheet, 1, {{3, "0"}});
  const Import import = ImportSheet(ReadCsv(sheet));
  const Merge merge =
      MergeSheet(import, base, BaseAsRead("STATIONS.csv", base), current);
  EXPECT_EQ(merge.db, current);
  EXPECT_TRUE(merge.conflicts.empty());
  EXPECT_EQ(merge.sheet_stations, 0);
}

}  // namespace
