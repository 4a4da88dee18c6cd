// What each room of the workbook reader says of its step: done, or why the
// file is refused, in the words of the refusal.

#ifndef STATIONEDIT_WORKBOOKSTATUS_H_
#define STATIONEDIT_WORKBOOKSTATUS_H_

#include <string>
#include <utility>

// A step of reading a workbook: done, or why the file is refused.
class [[nodiscard]] WorkbookStatus {
 public:
  static WorkbookStatus Ok() { return WorkbookStatus(); }
  // `why` must not be empty.
  static WorkbookStatus Refused(std::string why) {
    WorkbookStatus status;
    status.why_ = std::move(why);
    return status;
  }
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::string why_;
};

#endif  // STATIONEDIT_WORKBOOKSTATUS_H_
