// The command line and the commands beside the menu.

#include "commands.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string_view>

#include "check.h"
#include "confirmimport.h"
#include "console.h"
#include "diff.h"
#include "files.h"
#include "history.h"
#include "historycommand.h"
#include "menu.h"
#include "process.h"
#include "readstationsdb.h"
#include "restore.h"
#include "terminal.h"
#include "text.h"
#include "writestationsdb.h"

namespace {

// The help. The bounds of the history are its own, said where they are
// defined.
std::string Usage() {
  return "Usage: stationedit [-C DIR] [COMMAND [OPTION] [SHEET | N]]\n"
         "Edit an installation's station table, STATIONS.DB, as the sheet\n"
         "STATIONS.csv, in the working directory.\n"
         "\n"
         "With no command, opens the menu: R exports, W imports, E exits.\n"
         "\n"
         "Commands:\n"
         "  check     list everything W would refuse, change or misread in\n"
         "            the sheet; exit 0 clean, 1 warnings, 2 errors\n"
         "  diff      show what W would change in STATIONS.DB; exit 0 "
         "nothing,\n"
         "            1 changes, 2 trouble\n"
         "  export    what R does, without the menu; exit 0 done, 1 stopped\n"
         "  import    what W does, without the menu; exit 0 done, 1 stopped\n"
         "            import --confirm shows what check warns of and what W\n"
         "            would change, then asks; exit 0 imported, 1 not, 2 the\n"
         "            sheet is refused\n"
         "            import --as-is imports the sheet as it stands, not\n"
         "            merged with what changed in STATIONS.DB since it was\n"
         "            exported\n"
         "  history   list the versions of STATIONS.DB kept in "
         "STATIONS.history,\n"
         "            newest first: version N is STATIONS.DB as it was "
         "before\n"
         "            step N; then the sheets kept there; history N shows "
         "what\n"
         "            step N changed; exit 0, 2 trouble\n"
         "  undo      put back the STATIONS.DB that the last import, undo or\n"
         "            restore replaced (undo twice to redo); exit 0 done,\n"
         "            1 stopped\n"
         "  restore N put back version N of STATIONS.DB; exit 0 done, 1 "
         "stopped\n"
         "\n"
         "SHEET is the sheet file a command works on, STATIONS.csv if none "
         "is\n"
         "given; it may be in any folder (STATIONS.DB is the working "
         "folder's).\n"
         "A name that ends in .xlsx is a spreadsheet workbook (one\n"
         "worksheet, a header row, a row per station, text cells), which\n"
         "spreadsheet programs open and save without changing what was "
         "typed:\n"
         "  stationedit export STATIONS.xlsx   ...edit...   stationedit import "
         "STATIONS.xlsx\n"
         "\n"
         "Every STATIONS.DB that W, import, undo or restore replaces is kept "
         "in\n"
         "STATIONS.history beside it (the newest " +
         std::to_string(kKeptVersions) +
         "), and so is every sheet that\n"
         "R or export replaces while it holds edits that were never imported\n"
         "(the newest " +
         std::to_string(kKeptSheets) +
         "; stationedit import STATIONS.history/NAME imports one).\n"
         "\n"
         "Options:\n"
         "  -C DIR        work in DIR, as if started there; a second -C DIR "
         "is\n"
         "                taken from the first\n"
         "  -h, --help    show this help and exit\n"
         "  --version     show the version and exit\n";
}

// `problem` names what was typed, shown safely whatever it holds.
int UsageError(const std::string& problem) {
  std::cerr << "stationedit: " << ForTerminal(problem) << "\n"
            << "Try 'stationedit --help' for more information." << std::endl;
  return 2;
}

// export and import: the lines that R and W print between the menus, the
// row of marks ended; a stop's lines as the menu's path prints them, with
// no pause.
int ConversionCommand(Status (*convert)(std::ostream&, const std::string&),
                      const std::string& sheet_file) {
  SetUpProcess();
  const Status status = convert(std::cout, sheet_file);
  if (status.done()) {
    std::cout << std::endl;
    return 0;
  }
  WriteStop(status, std::cout, OutputIsTerminal());
  return 1;
}

// undo and restore: the lines that tell what was put back, or a stop's
// lines as export and import print them.
int RestoreCommand(int version) {
  SetUpProcess();
  const Status status = RestoreVersion(std::cout, version);
  if (status.done()) return 0;
  WriteStop(status, std::cout, OutputIsTerminal());
  return 1;
}

int Menu() {
  return RunMenu(ConsoleKeys(), std::cout, {ReadStationsDB, WriteStationsDB});
}

// A report's last step: output that could not be written all (a full disk,
// a closed standard output) is trouble, told on standard error.
int Reported(int status) {
  if (std::cout.flush()) return status;
  std::cerr << "stationedit: could not write the output" << std::endl;
  return 2;
}

// What a command takes after its name.
enum class Argument {
  kSheet,    // A sheet file, STATIONS.csv when none is given.
  kVersion,  // The number of a version of the history.
  kMaybeVersion,
  kNone,
};

// What the command line gives a command.
struct Given {
  std::string sheet_file = kSheetFile;
  int version = 0;  // 0 for none.
  std::vector<std::string_view> options;
  bool Has(std::string_view option) const {
    return std::find(options.begin(), options.end(), option) != options.end();
  }
};

struct Command {
  std::string_view name;
  Argument argument;
  bool writes_sheet;
  int (*run)(const Given& given);
  // The options it takes, besides its argument.
  std::string_view options[2] = {};
};

const Command kCommands[] = {
    {"check", Argument::kSheet, false,
     [](const Given& given) {
       return Reported(CheckCommand(std::cout, given.sheet_file));
     }},
    {"diff", Argument::kSheet, false,
     [](const Given& given) {
       return Reported(DiffCommand(std::cout, given.sheet_file));
     }},
    {"export", Argument::kSheet, true,
     [](const Given& given) {
       return ConversionCommand(ExportFiles, given.sheet_file);
     }},
    {"import",
     Argument::kSheet,
     false,
     [](const Given& given) {
       ImportOptions options;
       options.as_is = given.Has("--as-is");
       if (given.Has("--confirm")) {
         SetUpProcess();
         return ConfirmImportCommand(std::cout, std::cin, given.sheet_file,
                                     options.as_is);
       }
       return ConversionCommand(
           options.as_is
               ? [](std::ostream& out, const std::string& sheet) {
                   ImportOptions as_is;
                   as_is.as_is = true;
                   return ImportFiles(out, sheet, as_is);
                 }
               : [](std::ostream& out, const std::string& sheet) {
                   return ImportFiles(out, sheet);
                 },
           given.sheet_file);
     },
     {"--confirm", "--as-is"}},
    {"history", Argument::kMaybeVersion, false,
     [](const Given& given) {
       return Reported(given.version == 0
                           ? HistoryCommand(std::cout)
                           : StepCommand(std::cout, given.version));
     }},
    {"undo", Argument::kNone, false,
     [](const Given&) { return RestoreCommand(0); }},
    {"restore", Argument::kVersion, false,
     [](const Given& given) { return RestoreCommand(given.version); }},
};

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
  // Each -C is taken from where the one before led, as with make and git.
  std::vector<std::string> directories;
  const Command* command = nullptr;
  Given given;
  std::string& sheet_file = given.sheet_file;
  std::string version_text;
  bool sheet_given = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << Usage();
      return Reported(0);
    }
    if (arg == "--version") {
      std::cout << "stationedit " STATIONEDIT_VERSION << '\n';
      return Reported(0);
    }
    if (arg == "-C") {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        return UsageError("option '-C' needs a directory");
      }
      directories.push_back(arguments[++i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      const auto taken = command == nullptr
                             ? nullptr
                             : std::find(std::begin(command->options),
                                         std::end(command->options), arg);
      if (taken == nullptr || taken == std::end(command->options)) {
        return UsageError("unknown option '" + arg + "'");
      }
      given.options.push_back(*taken);
    } else if (command != nullptr && !sheet_given &&
               command->argument != Argument::kSheet &&
               command->argument != Argument::kNone) {
      // A version is looked up where the history is, after -C.
      version_text = arg;
      sheet_given = true;
    } else if (command != nullptr && !sheet_given &&
               command->argument == Argument::kSheet) {
      if (arg.empty()) return UsageError("the sheet's file name is empty");
      // Windows does not tell the case of letters apart. A STATIONS.DB of
      // another folder is a database too.
      if (SameIgnoringCase(FileNameOf(arg), kDatabaseFile)) {
        return UsageError("the sheet cannot be " + arg +
                          ", the database itself");
      }
      sheet_file = arg;
      sheet_given = true;
    } else if (command != nullptr) {
      return UsageError("unexpected argument '" + arg + "'");
    } else {
      for (const Command& c : kCommands) {
        if (arg == c.name) command = &c;
      }
      if (command == nullptr)
        return UsageError("unknown command '" + arg + "'");
    }
  }
  for (const std::string& directory : directories) {
    if (!ChangeDirectory(directory)) {
      return UsageError("cannot change to directory '" + directory + "'");
    }
  }
  // Its versions are of the STATIONS.DB beside it: nothing in it is a
  // station table to work on.
  if (InsideHistory(".")) {
    return UsageError(
        "the working folder is inside " + std::string(kHistoryFolder) +
        ", which keeps the versions of the STATIONS.DB beside it: work in "
        "the folder that holds " +
        kHistoryFolder);
  }
  if (command == nullptr) return Menu();
  // A sheet is read from anywhere, but never written into the history.
  if (command->writes_sheet && InsideHistory(FolderOfFile(sheet_file))) {
    return UsageError("the sheet '" + sheet_file + "' would be written into " +
                      kHistoryFolder +
                      ", which only stationedit writes: export it to "
                      "another folder");
  }
  if (command->argument == Argument::kVersion && !sheet_given) {
    return UsageError(std::string(command->name) +
                      " needs the number of a version; stationedit history "
                      "lists them");
  }
  if (sheet_given && command->argument != Argument::kSheet) {
    given.version = VersionNumber(version_text);
    if (given.version == 0) {
      return UsageError("no version '" + version_text + "' in " +
                        kHistoryFolder + "; stationedit history lists them");
    }
  }
  return command->run(given);
}
