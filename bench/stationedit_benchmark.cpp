// What the conversions cost in memory, on the sample installation: the
// export of 512 records, the import of a 512-line sheet, and the duplicate
// check alone.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "csvreader.h"
#include "csvwriter.h"
#include "import.h"
#include "placement.h"
#include "sheetfile.h"
#include "useridcheck.h"
#include "writestationsdb.h"

namespace {

// Returns the whole file as bytes; one that does not open gives an empty string, so a benchmark
// then runs on no input.
std::string SampleFile(const char* name) {
  // Binary mode keeps each CR LF and every database byte as stored, on platforms that translate
  // text.
  std::ifstream file(std::string(STATIONEDIT_SOURCE_DIR) + "/examples/" + name,
                     std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void BM_Export(benchmark::State& state) {
  // Read before the loop, so that disk time stays out of the measurement.
  const std::string db = SampleFile("STATIONS.DB");
  for (auto _ : state) {
    std::ostringstream console;
    // A new writer each time, so no iteration adds to the sheet of the one before.
    CsvWriter writer;
    ExportStations(db, writer, console);
    const std::string sheet = writer.Finish();
    benchmark::DoNotOptimize(sheet.data());
  }
  // The rate counts database bytes read, not sheet bytes written.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(db.size()));
}
BENCHMARK(BM_Export);

void BM_Import(benchmark::State& state) {
  const std::string sheet = SampleFile("STATIONS.csv");
  for (auto _ : state) {
    std::ostringstream console;
    ConsoleImportReport report(console);
    const Sheet read = ReadCsv(sheet);
    const Import import = ImportSheet(read);
    // The report's text is part of the measured time.
    TellRecords(import, report);
    benchmark::DoNotOptimize(import.db.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(sheet.size()));
}
BENCHMARK(BM_Import);

void BM_DuplicateCheck(benchmark::State& state) {
  const std::string sheet = SampleFile("STATIONS.csv");
  for (auto _ : state) {
    // The check takes the sheet and the import's results, so each iteration times reading and
    // importing too.
    const Sheet read = ReadCsv(sheet);
    const Import import = ImportSheet(read);
    benchmark::DoNotOptimize(
        UserIdCheck(read, import.placement, import.typed, import.written));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(sheet.size()));
}
BENCHMARK(BM_DuplicateCheck);

}  // namespace

BENCHMARK_MAIN();
