// The temporary files' names and their check.

#include "temporaryname.h"

namespace {

constexpr std::string_view kMark = ".stationedit-";
constexpr size_t kUniqueLength = 6;
constexpr size_t kCheckLength = 8;
constexpr std::string_view kDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// FNV-1a of the file's name and the unique part, with the tool's name mixed
// in: eight hex digits.
std::string Check(std::string_view file_name, std::string_view unique) {
  uint32_t hash = 2166136261u;
  for (std::string_view part : {std::string_view("stationedit"), file_name,
                                std::string_view("/"), unique}) {
    for (char c : part) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
  }
  static const char kHex[] = "0123456789abcdef";
  std::string check(kCheckLength, '0');
  for (size_t i = 0; i < kCheckLength; ++i) {
    check[kCheckLength - 1 - i] = kHex[(hash >> (4 * i)) & 15];
  }
  return check;
}

}  // namespace

std::string TemporaryName(std::string_view file_name, uint64_t random) {
  std::string unique;
  for (size_t i = 0; i < kUniqueLength; ++i) {
    unique += kDigits[random % kDigits.size()];
    random /= kDigits.size();
  }
  // Made in one string: "." + ... would have GCC 12 at -O3 warn of an
  // overlapping copy that cannot happen.
  std::string name = ".";
  name += file_name;
  name += kMark;
  name += unique;
  name += '-';
  name += Check(file_name, unique);
  return name;
}

bool IsTemporaryName(std::string_view name, std::string_view file_name) {
  const size_t prefix = 1 + file_name.size() + kMark.size();
  if (name.size() != prefix + kUniqueLength + 1 + kCheckLength ||
      name[0] != '.' || name.substr(1, file_name.size()) != file_name ||
      name.substr(1 + file_name.size(), kMark.size()) != kMark ||
      name[prefix + kUniqueLength] != '-') {
    return false;
  }
  const std::string_view unique = name.substr(prefix, kUniqueLength);
  return unique.find_first_not_of(kDigits) == std::string_view::npos &&
         name.substr(prefix + kUniqueLength + 1) == Check(file_name, unique);
}
