// The door for sheet files: the format by the name.

#include "sheetfile.h"

#include <gtest/gtest.h>

// Puts each name through both helpers, which must agree on it; a bare .xlsx with nothing before
// the dot still counts.
TEST(SheetFileTest, AWorkbookIsANameEndingInXlsxInAnyCase) {
  for (const char* name :
       {"STATIONS.xlsx", "stations.XLSX", "a.XlSx", ".xlsx"}) {
    EXPECT_TRUE(IsWorkbookName(name)) << name;
    EXPECT_EQ(SheetKind(name), ".xlsx") << name;
  }
  // The ending must match whole: xlsx lacks the dot, and a.xlsx.csv has .xlsx only in its middle.
  for (const char* name : {"STATIONS.csv", "STATIONS.xls", "xlsx", "a.xlsx.csv",
                           "STATIONS.xlsm"}) {
    EXPECT_FALSE(IsWorkbookName(name)) << name;
    EXPECT_EQ(SheetKind(name), ".csv") << name;
  }
}
