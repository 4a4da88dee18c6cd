// Any bytes as STATIONS.csv: the import refuses them (no sheet of stations,
// a line it would misread, lines out of place, a duplicate), or makes
// exactly 512 well-formed records of them, and check's findings agree.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "csvreader.h"
#include "findings.h"
#include "import.h"
#include "placement.h"
#include "stationrecord.h"
#include "useridcheck.h"
#include "writestationsdb.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckRecord(const StationRecord& r, int index,
                 const StationRecord& fresh) {
  Check(r.StationNumber == index);
  Check(r.Port == index / 64 && r.PortPosition == index % 64);
  Check(r.ZeroByteA == 0);
  for (int i = 0; i < 4; ++i) Check(IsDigitOrLetter(r.UserId[i]));
  Check(r.UserId[4] == '\0' && r.Label1[16] == '\0' && r.Label2[16] == '\0');
  Check(IsDigitOrLetter(r.Bed1[0]) && r.Bed1[1] == '\0');
  Check(IsDigitOrLetter(r.Bed2[0]) && r.Bed2[1] == '\0');
  Check(r.OnLine <= 1 && r.Priority <= 2 && r.Privacy <= 1 &&
        r.PagingEnabled <= 1);
  const size_t tail = offsetof(StationRecord, AllOnesWord);
  Check(std::memcmp(reinterpret_cast<const char*>(&r) + tail,
                    reinterpret_cast<const char*>(&fresh) + tail,
                    sizeof r - tail) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sheet(reinterpret_cast<const char*>(data), size);
  const Sheet read = ReadCsv(sheet);
  const Import import = ImportSheet(read);
  const Placement& placement = import.placement;
  const std::vector<std::string> report = import.stop.lines();
  // check refuses exactly the sheets that W refuses.
  const std::vector<Finding> findings = SheetFindings(read, import);
  Check(report.empty() ==
        std::none_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.error; }));
  if (!report.empty()) {
    if (report[0] == "ERROR could not read STATIONS.csv file!") {
      Check(report.size() == 3);
      return 0;
    }
    // A sheet whose lines cannot be placed (a line out of its place, a
    // station given twice or missing), or a duplicate pair.
    if (report.size() == 3) {
      Check(report[0].rfind("ERROR line ", 0) == 0 ||
            report[0].rfind("ERROR no line for port ", 0) == 0 ||
            (report[0].rfind("ERROR port ", 0) == 0 &&
             report[0].find(" is in lines ") != std::string::npos));
      Check(placement.refused_line >= 0);
      return 0;
    }
    Check(report.size() == 4);
    Check(report[0].rfind("ERROR duplicate UserId/Bed combination in record ",
                          0) == 0);
    Check(report[1].size() == 8 && report[2].size() == 8);
    return 0;
  }
  // Every line went to the station its columns 1 and 2 name, or to its own
  // place where they are empty.
  for (int station = 0; station < kRecordCount; ++station) {
    const SheetLine& line = read.lines[placement.line_of[station]];
    const int port = PlaceNumber(line.fields[kPortColumn].text);
    const int position = PlaceNumber(line.fields[kPositionColumn].text);
    Check(port < 0 || port == PortOf(station) + 1);
    Check(position < 0 || position == PositionOf(station));
  }
  std::ostringstream console;
  ConsoleImportReport console_report(console);
  TellRecords(import, console_report);
  const std::string& db = import.db;
  Check(db.size() == static_cast<size_t>(kRecordCount) * kRecordSize);
  const StationRecord fresh;
  std::vector<StationKey> keys;
  for (int i = 0; i < kRecordCount; ++i) {
    StationRecord record;
    std::memcpy(static_cast<void*>(&record), db.data() + i * kRecordSize,
                kRecordSize);
    CheckRecord(record, i, fresh);
    keys.push_back(WrittenKey(record));
  }
  // What W writes holds no duplicate that W itself would refuse next time.
  Check(DuplicatePairs(keys, 1).empty());
  return 0;
}
