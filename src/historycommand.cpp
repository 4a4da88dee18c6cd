// The history's list and the changes of one step.

#include "historycommand.h"

#include <cstdio>
#include <vector>

#include "console.h"
#include "diff.h"
#include "stationrecord.h"
#include "terminal.h"

namespace {

// A line for a person: bytes that could move a terminal's cursor are shown
// as \xHH there.
void Show(std::ostream& out, const std::string& line) {
  out << (OutputIsTerminal() ? ForTerminal(line) : line) << '\n';
}

std::string Stations(int count) {
  return std::to_string(count) + (count == 1 ? " station" : " stations");
}

std::string StepTitle(const Version& v) {
  return "step " + std::to_string(v.number) + " (" + v.step + ", " + v.time +
         ", " + v.user + "@" + v.computer + ")";
}

const Version* Find(const std::vector<Version>& versions, int number) {
  for (const Version& v : versions) {
    if (v.number == number) return &v;
  }
  return nullptr;
}

}  // namespace

std::string VersionLine(const Version& version) {
  char number[16];
  std::snprintf(number, sizeof number, "%4d", version.number);
  std::string line = number;
  // A step that could not be read tells nothing but its damage.
  if (!version.step.empty()) {
    line += "  " + version.time + "  " + version.user + "@" + version.computer +
            "  " + version.step + "  " + Stations(version.changed) + " changed";
  }
  if (!version.damage.empty()) line += "  damaged: " + version.damage;
  return line;
}

int HistoryCommand(std::ostream& out) {
  std::vector<Version> versions;
  if (!ReadVersions(versions)) {
    Show(out, std::string(kHistoryFolder) +
                  " cannot be read: it is no folder, or this user may not "
                  "read it.");
    return 2;
  }
  if (versions.empty()) {
    Show(out, std::string(kHistoryFolder) + " holds no version of " +
                  kDatabaseFile + " yet.");
  }
  for (const Version& version : versions) Show(out, VersionLine(version));
  out.flush();
  return 0;
}

int VersionNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  std::vector<Version> versions;
  if (!ReadVersions(versions)) return 0;
  const Version* found = Find(versions, std::stoi(text));
  return found == nullptr ? 0 : found->number;
}

int StepCommand(std::ostream& out, int number) {
  std::vector<Version> versions;
  const Version* version = nullptr;
  if (ReadVersions(versions)) version = Find(versions, number);
  if (version == nullptr) {
    Show(out, "Version " + std::to_string(number) + " is no longer in " +
                  kHistoryFolder + ".");
    return 2;
  }
  std::string before, after;
  std::string damage = VersionDatabase(*version, before);
  if (!damage.empty()) {
    Show(out, "What " + StepTitle(*version) +
                  " changed cannot be shown: " + damage + ".");
    return 2;
  }
  // Newest first: the version after this one is the one before it here.
  const Version* next = version == &versions.front() ? nullptr : version - 1;
  std::string after_name = kDatabaseFile;
  if (next != nullptr) {
    after_name = VersionDatabaseName(next->number);
    damage = VersionDatabase(*next, after);
  } else if (ReadFilePrefix(kDatabaseFile, after, kDatabaseSize + 1) !=
             ReadResult::kRead) {
    damage = std::string(kDatabaseFile) + " cannot be read";
  } else if (after.size() != kDatabaseSize) {
    damage = std::string(kDatabaseFile) + " holds " + WithCommas(after.size()) +
             " bytes, not " + WithCommas(kDatabaseSize);
  }
  if (!damage.empty()) {
    Show(out, "What " + StepTitle(*version) +
                  " changed cannot be shown: " + damage + ".");
    return 2;
  }
  Show(out, "What " + StepTitle(*version) + " changed:");
  if (DatabaseChecksum(after) != version->written_crc) {
    Show(out, "The " + std::string(kDatabaseFile) +
                  " it wrote was changed outside stationedit before " +
                  (next != nullptr ? "step " + std::to_string(next->number)
                                   : std::string("now")) +
                  "; those changes are shown too.");
  }
  int changed = 0;
  for (const std::string& line :
       DatabaseChanges(before, after, "changed", changed)) {
    Show(out, line);
  }
  Show(out, std::to_string(changed) + " of 512 stations changed");
  out.flush();
  return 0;
}
