// The duplicate UserId/bed check of the sheet.

#include "useridcheck.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Finds two stations that clash over a UserId and a bed, and words the stop for them. Lines and
// records are cut down to StationKey values, which DuplicatePairs groups by a hash of the UserId
// bytes before comparing. UserIdCheck runs that search over the typed keys and the written keys
// and reports the earlier pair. Both vectors must be indexed by line, since a pair found in either
// is printed from the typed keys.
std::string KeyLine(const StationKey& key) {
  std::string text(key.user_id, kUserIdSize);
  text += ' ';
  text += key.bed1;
  text += ' ';
  text += key.bed2;
  return text;
}

}  // namespace

StationKey TypedKey(const SheetLine& line) {
  StationKey key = {};
  const std::string_view id = line.fields[kUserIdColumn].text;
  // Four bytes at most: a loop as short as they are.
  for (size_t i = 0; i < id.size() && i < size_t{kUserIdSize}; ++i) {
    key.user_id[i] = id[i];
  }
  const std::string_view bed1 = line.fields[kBed1Column].text;
  const std::string_view bed2 = line.fields[kBed2Column].text;
  // ShareABed compares NUL like any other byte, so two lines of one UserId that both leave a bed
  // empty have a bed in common.
  key.bed1 = bed1.empty() ? '\0' : bed1[0];
  key.bed2 = bed2.empty() ? '\0' : bed2[0];
  return key;
}

StationKey WrittenKey(const StationRecord& record) {
  StationKey key;
  std::memcpy(key.user_id, record.UserId, kUserIdSize);
  key.bed1 = record.Bed1[0];
  key.bed2 = record.Bed2[0];
  return key;
}

std::vector<std::pair<int, int>> DuplicatePairs(
    const std::vector<StationKey>& keys, size_t limit, size_t* count) {
  // Stations chained by a hash of their UserId, each chain in ascending
  // order: each station's later namesakes follow it in its chain, so only
  // stations of one hash are compared.
  constexpr uint32_t kBuckets = 1024;
  const int n = static_cast<int>(keys.size());
  std::vector<int> head(kBuckets, -1), next(keys.size(), -1);
  // Runs backwards because each station is put at the head of its chain: 5, then 2, then 0 leaves
  // 0 -> 2 -> 5.
  for (int i = n - 1; i >= 0; --i) {
    uint32_t id;
    std::memcpy(&id, keys[i].user_id, sizeof id);
    // The shift leaves 0 to 1023, so it must change together with kBuckets.
    const uint32_t bucket = (id * 2654435761u) >> 22;  // 10 bits.
    next[i] = head[bucket];
    head[bucket] = i;
  }
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    for (int j = next[i]; j >= 0; j = next[j]) {
      // Different UserIds can fall into one bucket, so the keys themselves still decide.
      if (!AreDuplicates(keys[i], keys[j])) continue;
      if (pairs.size() < limit) pairs.emplace_back(i, j);
      if (count != nullptr) {
        // Counting has to go on past `limit`; without a count the search ends once the limit is
        // reached.
        ++*count;
      } else if (pairs.size() == limit) {
        return pairs;
      }
    }
  }
  return pairs;
}

Status UserIdCheck(const Sheet& sheet, const Placement& placement,
                   const std::vector<StationKey>& typed,
                   const std::vector<StationKey>& written) {
  if (placement.refused_line >= 0) {
    return RefusedPlace(sheet, placement.refused_line);
  }
  std::vector<std::pair<int, int>> first = DuplicatePairs(typed, 1);
  for (const auto& pair : DuplicatePairs(written, 1)) {
    // Pairs compare by first index, then second: (2, 9) comes before (3, 4).
    if (first.empty() || pair < first.front()) first = {pair};
  }
  if (first.empty()) return Status::Done();
  const auto [i, j] = first.front();
  const PlaceNames& names = sheet.names;
  const std::string record(names.record);
  return Status::Stop({"ERROR duplicate UserId/Bed combination in " + record +
                           " " + std::to_string(NumberOf(sheet, i)) + " with " +
                           record + " " + std::to_string(NumberOf(sheet, j)) +
                           (names.stop_names_file ? " of " + sheet.file : ""),
                       KeyLine(typed[i]), KeyLine(typed[j]),
                       std::string(kExitingLine)});
}
