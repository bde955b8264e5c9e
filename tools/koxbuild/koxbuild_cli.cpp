/*
 * Implements the koxbuild command line: runKoxbuild takes the command (build, package, form, dump)
 * from the first argument, parses the rest into one input and options that each take one value,
 * and hands them to a function for that command. Each command reads and checks all its inputs
 * before it writes anything, and gathers its output in a StagedFiles that is committed at the end,
 * so a failing run leaves no setup behind. Usage mistakes are thrown as UsageError and reported
 * with the usage text; any other std::exception becomes a failure exit code. ArchiveSource gives
 * build a media folder in which text dialog forms are replaced by their binary forms before
 * archiving.
 */
#include "tools/koxbuild/koxbuild_cli.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>

#include "engine/base/error.h"
#include "engine/dialogs/form_text.h"
#include "engine/package/package.h"
#include "tools/koxbuild/archive_tool.h"
#include "engine/package/package_writer.h"
#include "tools/koxbuild/msi_authoring.h"
#include "tools/koxbuild/setup_executable.h"
#include "tools/koxbuild/setup_source.h"
#include "tools/koxbuild/source_dump.h"

namespace kox {

namespace fs = std::filesystem;

namespace {

// Printed to the error stream with each usage error and when no arguments are given, and to the
// output stream for an explicit help request.
constexpr char kUsage[] =
    "usage:\n"
    "  koxbuild build SOURCE -o DIR/NAME.exe --stub koxstub.exe\n"
    "           [--res ARCHIVE | --res-dir FOLDER] [--7z PROGRAM]\n"
    "           [--msi FILE | --msp FILE | --author-msi FILES [--wix-fragment FILE] [--media archive|data]]\n"
    "           [--bmp FILE] [--instance FILE] [--lib FILE]\n"
    "  koxbuild package SOURCE -o FILE\n"
    "  koxbuild form FORM.txt -o FORM.dfm\n"
    "  koxbuild dump SETUP.exe|PACKAGE [-o FILE]\n";

// A plain struct, not a std::exception, so it is caught on its own in runKoxbuild and turned into
// kExitUsage rather than kExitFailed.
struct UsageError {
  std::string message;
};

// The command's one positional argument and its options ("-o", "--stub" ...),
// each option taking one value.
struct Arguments {
  std::string input;
  std::map<std::string, std::string> options;

  // Absent gives nullopt; a present option may still hold an empty string.
  std::optional<std::string> option(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional(it->second);
  }
  // A missing option is a usage error, e.g. "missing --stub".
  std::string required(const std::string& name) const {
    auto value = option(name);
    if (!value) throw UsageError{"missing " + name};
    return *value;
  }
};

// Element 0 is the command name and is skipped. Any argument longer than one character that starts
// with '-' is an option: it must be in allowed, and it takes the next argument as its value even
// when that one starts with '-'. A lone "-" counts as the input. Example: {"build", "a.src", "-o",
// "x"} gives input "a.src" and options {"-o": "x"}, while {"dump", "--colour", "x"} fails as an
// unknown option.
Arguments parseArguments(const std::vector<std::string>& arguments, const std::vector<std::string>& allowed) {
  Arguments parsed;
  bool haveInput = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() > 1 && argument[0] == '-') {
      if (std::find(allowed.begin(), allowed.end(), argument) == allowed.end())
        throw UsageError{"unknown option " + argument};
      // Checked before ++i so a trailing option never reads past the end.
      if (i + 1 >= arguments.size()) throw UsageError{argument + " needs a value"};
      // emplace keeps the first value and reports false on a repeat, which turns "-o x -o y" into
      // an error.
      if (!parsed.options.emplace(argument, arguments[++i]).second)
        throw UsageError{argument + " is given twice"};
    } else {
      if (haveInput) throw UsageError{"more than one input: " + argument};
      parsed.input = argument;
      haveInput = true;
    }
  }
  if (!haveInput) throw UsageError{"missing input file"};
  return parsed;
}

// The bytes are taken as they are, with no encoding or line-end conversion.
std::string readText(const fs::path& path) {
  std::vector<uint8_t> bytes = readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The source with a header for every recorded command: the headers written
// into the package are the ones an authored database uses.
SetupPackage readSource(const std::string& path) {
  // The path goes along so parse errors can name the file and line, as in "bad.src:9: ...".
  SetupPackage package = parseSetupSource(readText(path), path);
  assignCommandHeaders(package);
  return package;
}

// The error_code overload makes a missing or unreadable path return false, so the failure is
// reported here as an EngineError with the option name instead of a filesystem exception.
void requireFile(const std::string& option, const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw EngineError(option + ": \"" + path + "\" is not a file");
}

// A dialog definition's text form turned into its binary form file; errors
// name the text file and the line.
std::vector<uint8_t> convertForm(const fs::path& textFile) {
  try {
    return formTextToBinary(readText(textFile));
  } catch (const EngineError& e) {
    // Only EngineError gets the file-name prefix; other exceptions pass through unchanged.
    throw EngineError(textFile.string() + ": " + e.what());
  }
}

constexpr std::string_view kFormTextSuffix = ".dfm.txt";

// The name must be longer than the suffix, so a file called just ".dfm.txt" is not a form; the
// match is case-sensitive.
bool isFormText(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > kFormTextSuffix.size() && name.ends_with(kFormTextSuffix);
}

// A media folder whose dialogs are written as text ("welcome.dfm.txt") is
// archived from a copy in which each of them is the binary "welcome.dfm".
class ArchiveSource {
 public:
  // All forms are found and converted before any copy is made, so a bad form throws before a
  // temporary folder exists. With no forms, nothing is copied and folder() returns the original.
  explicit ArchiveSource(const fs::path& folder) : folder_(folder) {
    std::vector<fs::path> forms;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && isFormText(entry.path())) forms.push_back(entry.path());
    if (forms.empty()) return;
    std::vector<std::vector<uint8_t>> converted;
    for (const fs::path& form : forms) converted.push_back(convertForm(form));
    // The name joins a hash of the source folder with this object's address, so two live instances
    // get different folders.
    copy_ = fs::temp_directory_path() / ("koxbuild-forms-" + std::to_string(fs::hash_value(folder)) + "-" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this)));
    // Clears anything left in that folder by an earlier run before copying into it.
    fs::remove_all(copy_);
    fs::copy(folder, copy_, fs::copy_options::recursive);
    for (size_t i = 0; i < forms.size(); ++i) {
      // The relative path keeps each form in its subfolder inside the copy.
      const fs::path relative = fs::relative(forms[i], folder);
      fs::remove(copy_ / relative);
      const std::string name = relative.string();
      // Dropping the last four characters (".txt") names the binary file, e.g.
      // "dlg/welcome.dfm.txt" becomes "dlg/welcome.dfm".
      std::ofstream(copy_ / name.substr(0, name.size() - 4), std::ios::binary)
          .write(reinterpret_cast<const char*>(converted[i].data()), static_cast<std::streamsize>(converted[i].size()));
    }
  }
  // Uses the error_code overload so the destructor never throws; with no copy there is nothing to
  // remove.
  ~ArchiveSource() {
    std::error_code ignored;
    if (!copy_.empty()) fs::remove_all(copy_, ignored);
  }
  // Copies are deleted because two owners would both remove the same temporary folder.
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  const fs::path& folder() const { return copy_.empty() ? folder_ : copy_; }

 private:
  fs::path folder_;
  fs::path copy_;
};

// The form is converted before anything is staged, so a conversion error writes no file.
int convertFormFile(const Arguments& args, std::ostream& out) {
  const fs::path output = args.required("-o");
  const std::vector<uint8_t> bytes = convertForm(args.input);
  StagedFiles files;
  files.stageBytes(output, bytes);
  files.commit();
  out << "koxbuild: wrote " << output.string() << " (" << bytes.size() << " bytes)\n";
  return kExitOk;
}

// The option checks below need no files, so usage errors are reported before any input is read.
int build(const Arguments& args, std::ostream& out) {
  const fs::path output = args.required("-o");
  const fs::path stubPath = args.required("--stub");
  if (args.option("--res") && args.option("--res-dir")) throw UsageError{"give --res or --res-dir, not both"};
  // Counts how many of the three database options are present; more than one is a usage error.
  if (static_cast<int>(args.option("--msi").has_value()) + args.option("--msp").has_value() +
          args.option("--author-msi").has_value() > 1)
    throw UsageError{"give one of --msi, --msp and --author-msi"};
  // --wix-fragment and --media are only used when authoring a database.
  if (args.option("--wix-fragment") && !args.option("--author-msi")) throw UsageError{"--wix-fragment needs --author-msi"};
  if (args.option("--media") && !args.option("--author-msi")) throw UsageError{"--media needs --author-msi"};
  // Without --media the files go into the setup archive.
  const std::string mediaPlace = args.option("--media").value_or("archive");
  if (mediaPlace != "archive" && mediaPlace != "data") throw UsageError{"--media is archive or data"};
  const MediaPlace media = mediaPlace == "data" ? MediaPlace::DataFolder : MediaPlace::SetupArchive;
  // -o must end in a file name with a stem, which supplies the base for the files named beside the
  // setup.
  if (output.filename().empty() || !output.has_stem()) throw UsageError{"-o names the setup executable"};

  // Everything is read and checked before anything is written.
  const SetupPackage package = readSource(args.input);
  // A stub that is not a usable image fails here, before any output folder exists.
  const std::vector<uint8_t> executable = setupExecutableBytes(readFileBytes(stubPath), package);
  const fs::path folder = output.parent_path();
  const std::string base = output.stem().string();
  struct Extra {
    const char* option;
    fs::path target;
  };
  // Targets beside the setup: the archive and database take the setup's stem, the other three keep
  // fixed names. Example: -o out/velmora.exe gives out/velmora.res and out/velmora.msi.
  const Extra extras[] = {
      {"--res", folder / (base + ".res")}, {"--msi", folder / (base + ".msi")},
      {"--msp", folder / (base + ".msp")}, {"--bmp", folder / "setup.bmp"},
      {"--instance", folder / "instance.dat"}, {"--lib", folder / "kox.lib"},
  };
  // Every given source is checked before any is copied.
  for (const Extra& extra : extras)
    if (auto source = args.option(extra.option)) requireFile(extra.option, *source);
  const std::optional<std::string> resFolder = args.option("--res-dir");
  if (resFolder && !fs::is_directory(*resFolder)) throw EngineError("--res-dir: \"" + *resFolder + "\" is not a folder");

  std::optional<ArchiveSource> archiveSource;
  // Built now so that form conversion errors also come before any writing; it must live until the
  // archive has been made from it.
  if (resFolder) archiveSource.emplace(*resFolder);

  // The authored database is planned now (a command it cannot express stops
  // the build) and built into a work folder beside the output.
  std::optional<MsiPlan> msiPlan;
  std::optional<fs::path> fragment;
  if (auto filesFolder = args.option("--author-msi")) {
    if (!fs::is_directory(*filesFolder)) throw EngineError("--author-msi: \"" + *filesFolder + "\" is not a folder");
    std::optional<std::vector<std::string>> fragmentIds;
    if (auto fragmentFile = args.option("--wix-fragment")) {
      requireFile("--wix-fragment", *fragmentFile);
      fragment = *fragmentFile;
      fragmentIds = fragmentComponentIds(readText(*fragmentFile));
    }
    // Commands the plan leaves unauthored are printed as notes; they do not fail the build.
    msiPlan = planInstallerDatabase(package, *filesFolder, fragmentIds, media);
    for (const std::string& command : msiPlan->notAuthored)
      out << "koxbuild: note: no database rows written for command " << command << " (give them in the WiX fragment)\n";
  }

  // Nothing is created when -o has no folder part.
  if (!folder.empty()) fs::create_directories(folder);
  StagedFiles files;
  // --res and --res-dir are exclusive, so the .res target is staged at most once; without --7z the
  // program run is "7zz".
  if (archiveSource)
    makeSevenZipArchive(archiveSource->folder(), files.stage(folder / (base + ".res")),
                        args.option("--7z").value_or("7zz"));
  for (const Extra& extra : extras)
    if (auto source = args.option(extra.option)) files.stageCopy(extra.target, *source);
  if (msiPlan && media == MediaPlace::DataFolder) {
    // The files the database installs go into the data folder beside the
    // setup, with the source marker (an empty file named after the product
    // code) by which the engine knows its sources.
    const fs::path data = folder / "data";
    // Mirrors the files folder's tree under data, making folders at once and staging each file.
    for (const auto& entry : fs::recursive_directory_iterator(msiPlan->filesFolder)) {
      const fs::path target = data / fs::relative(entry.path(), msiPlan->filesFolder);
      if (entry.is_directory()) fs::create_directories(target);
      else files.stageCopy(target, entry.path());
    }
    // Makes sure data exists before the marker is staged, even when the files folder is empty.
    fs::create_directories(data);
    files.stageBytes(data / package.productCode, {});
  }
  if (msiPlan) {
    const fs::path work = folder / (base + ".msi-work");
    // The work folder is removed only after the database has been built into its staged target.
    buildInstallerDatabase(*msiPlan, package, fragment, work, files.stage(folder / (base + ".msi")));
    fs::remove_all(work);
  }
  files.stageBytes(output, executable);  // last, so the setup appears only with its files
  files.commit();
  out << "koxbuild: wrote " << output.string() << " (" << package.commandNames.size() << " commands, "
      << executable.size() << " bytes)\n";
  return kExitOk;
}

// Writes the package text alone, with no stub in front.
int writePackageFile(const Arguments& args, std::ostream& out) {
  const fs::path output = args.required("-o");
  const SetupPackage package = readSource(args.input);
  const std::string text = writePackage(package);
  StagedFiles files;
  files.stageBytes(output, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  files.commit();
  out << "koxbuild: wrote " << output.string() << " (" << text.size() << " bytes)\n";
  return kExitOk;
}

// A file starting with "MZ" is taken as a setup executable whose package follows the image; any
// other file is read whole as package text.
int dump(const Arguments& args, std::ostream& out, std::ostream& err) {
  const std::vector<uint8_t> bytes = readFileBytes(args.input);
  size_t packageStart = 0;
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
    packageStart = static_cast<size_t>(peImageEnd(bytes));
    // An image end equal to the file size means nothing follows the image.
    if (packageStart == bytes.size()) throw EngineError("\"" + args.input + "\" carries no setup package");
  }
  const std::string text(bytes.begin() + static_cast<ptrdiff_t>(packageStart), bytes.end());
  // Parses the package as written and turns it back into source text.
  const std::string source = dumpSetupSource(parsePackageAsWritten(text));

  // Tell when a rebuild from this source would not give the same bytes (a
  // package not written in the writer's form).
  try {
    // Round trip: the dumped source is parsed and written again and compared with the original
    // text. A difference, such as trailing bytes, is only a note on the error stream; the dump
    // still succeeds.
    if (writePackage(parseSetupSource(source, "dump")) != text)
      err << "koxbuild: note: the package is not in the form koxbuild writes (numbers, line ends or data "
             "behind it); a build from this source gives the same content in different bytes\n";
  } catch (const EngineError& e) {
    err << "koxbuild: note: this source cannot be built again as it stands: " << e.what() << "\n";
  }

  // With -o the source goes to that file; without it, to the output stream.
  if (auto output = args.option("-o")) {
    StagedFiles files;
    files.stageBytes(*output, std::span(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
    files.commit();
  } else {
    out << source;
  }
  return kExitOk;
}

}  // namespace

// No arguments is a usage error, while a help request prints usage to the output stream and
// succeeds. Each command passes the exact options it accepts.
int runKoxbuild(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  try {
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
      (arguments.empty() ? err : out) << kUsage;
      return arguments.empty() ? kExitUsage : kExitOk;
    }
    const std::string& command = arguments[0];
    if (command == "build")
      return build(parseArguments(arguments, {"-o", "--stub", "--res", "--res-dir", "--7z", "--msi", "--msp",
                                              "--author-msi", "--wix-fragment", "--media", "--bmp", "--instance", "--lib"}),
                   out);
    if (command == "package") return writePackageFile(parseArguments(arguments, {"-o"}), out);
    if (command == "dump") return dump(parseArguments(arguments, {"-o"}), out, err);
    if (command == "form") return convertFormFile(parseArguments(arguments, {"-o"}), out);
    throw UsageError{"unknown command \"" + command + "\""};
  } catch (const UsageError& e) {
    err << "koxbuild: " << e.message << "\n" << kUsage;
    return kExitUsage;
  } catch (const std::exception& e) {
    err << "koxbuild: " << e.what() << "\n";
    return kExitFailed;
  }
}

}  // namespace kox
