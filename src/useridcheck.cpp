// The duplicate UserId/bed check of the sheet.

#include "useridcheck.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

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
  std::memcpy(key.user_id, id.data(), std::min<size_t>(id.size(), kUserIdSize));
  const std::string_view bed1 = line.fields[kBed1Column].text;
  const std::string_view bed2 = line.fields[kBed2Column].text;
  key.bed1 = bed1.empty() ? '\0' : bed1[0];
  key.bed2 = bed2.empty() ? '\0' : bed2[0];
  return key;
}

std::vector<std::pair<int, int>> DuplicatePairs(
    const std::vector<StationKey>& keys, size_t limit, size_t* count) {
  // Stations sorted by UserId, then by number: each station's later
  // namesakes follow it, so only stations of one UserId are compared.
  const int n = static_cast<int>(keys.size());
  std::vector<uint64_t> order(keys.size());
  for (int i = 0; i < n; ++i) {
    uint32_t id;
    std::memcpy(&id, keys[i].user_id, sizeof id);
    order[i] = uint64_t{id} << 32 | static_cast<uint32_t>(i);
  }
  std::sort(order.begin(), order.end());
  std::vector<int> place(keys.size());
  for (int k = 0; k < n; ++k) place[static_cast<uint32_t>(order[k])] = k;

  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    const uint64_t id = order[place[i]] >> 32;
    for (int k = place[i] + 1; k < n && order[k] >> 32 == id; ++k) {
      const int j = static_cast<int>(static_cast<uint32_t>(order[k]));
      if (!ShareABed(keys[i], keys[j])) continue;
      if (pairs.size() < limit) pairs.emplace_back(i, j);
      if (count != nullptr) {
        ++*count;
      } else if (pairs.size() == limit) {
        return pairs;
      }
    }
  }
  return pairs;
}

Status UserIdCheck(const Sheet& sheet) {
  std::vector<StationKey> keys;
  keys.reserve(sheet.lines.size());
  for (const SheetLine& line : sheet.lines) keys.push_back(TypedKey(line));
  const std::vector<std::pair<int, int>> first = DuplicatePairs(keys, 1);
  if (first.empty()) return Status::Done();
  const auto [i, j] = first.front();
  return Status::Stop(
      {"ERROR duplicate UserId/Bed combination in record " +
           std::to_string(i + 1) + " with record " + std::to_string(j + 1),
       KeyLine(keys[i]), KeyLine(keys[j]), std::string(kExitingLine)});
}
