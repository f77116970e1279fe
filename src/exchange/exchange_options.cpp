/*
 * Turns the command line into at most one import, export, sync or query run. One pass over the
 * arguments collects option values and flags without starting anything; usage checks follow, and
 * then the chosen run is called and its exit status returned. Wrong use is reported on the error
 * stream and gives status 2, while a command line with none of these options gives no status at
 * all.
 */
#include "exchange/exchange_options.hpp"

#include <csignal>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/exchange_run.hpp"
#include "exchange/locations.hpp"
#include "exchange/text_tools.hpp"
#include "exchange/vcard_folder.hpp"

namespace vestral::exchange {

namespace {

// "--name VALUE" or "--name=VALUE"; false when argv[i] is another argument.
bool optionValue(int argc, const char* const* argv, int& i, std::string_view name, std::optional<std::string>& value,
                 bool& missing) {
    // True means the option was recognised, even when its value is absent, so the caller has to
    // look at `missing` as well. `i` moves on only when a following argument is taken as the
    // value.
    const std::string_view arg = argv[i];
    if (arg == name) {
        if (i + 1 < argc)
            value = argv[++i];
        else
            missing = true;
        return true;
    }
    // The '=' must come right after the name, so "--export-locations" is not taken for "--export".
    // "--import=" counts as given with an empty value, which is turned down later rather than
    // here.
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    return false;
}

}  // namespace

std::optional<int> runExchangeOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    std::optional<std::string> importFile, exportFormat, importLocations, exportDir, syncDir, query;
    bool dryRun = false, update = false, exportLocations = false, missing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dry-run" || arg == "--update" || arg == "--export-locations") {
            (arg == "--dry-run" ? dryRun : arg == "--update" ? update : exportLocations) = true;
            continue;
        }
        bool missingHere = false;
        // A format other than vdir falls through to the checks below with its value already
        // stored.
        if (optionValue(argc, argv, i, "--export", exportFormat, missingHere) && !missingHere &&
            lowerCase(*exportFormat) == "vdir") {
            // The folder follows the format: --export vdir DIR.
            if (i + 1 < argc) {
                exportDir = argv[++i];
            } else {
                err << "vestral: --export vdir needs a folder\n";
                missing = true;
            }
            continue;
        }
        if (optionValue(argc, argv, i, "--sync", syncDir, missingHere) && !missingHere) continue;
        if (missingHere) {
            // `i` has not moved when the value is absent, so argv[i] is still the option's own
            // name.
            err << "vestral: " << argv[i] << " needs "
                << (arg == "--sync" ? "a folder" : "csv, vcard, vcard4, abook, ldif or vdir DIR") << "\n";
            missing = true;
            continue;
        }
        if (optionValue(argc, argv, i, "--import", importFile, missingHere) ||
            optionValue(argc, argv, i, "--import-locations", importLocations, missingHere) ||
            optionValue(argc, argv, i, "--query", query, missingHere)) {
            if (missingHere) {
                err << "vestral: " << argv[i] << " needs "
                    << (std::string_view(argv[i]).starts_with("--import") ? "a file name" : "a text to look for")
                    << "\n";
                missing = true;
            }
        }
        // Any other argument is ignored, as it always was.
    }
    // Checked after the loop, so one run reports each option that lacks its value.
    if (missing) return 2;
    // Counts kinds of run, not arguments: "--import a --import b" is one run, and the last value,
    // b, is used. `exportDir` is left out because `exportFormat` already stands for it.
    const int runs = (importFile ? 1 : 0) + (exportFormat ? 1 : 0) + (importLocations ? 1 : 0) +
                     (exportLocations ? 1 : 0) + (syncDir ? 1 : 0) + (query ? 1 : 0);
    if (runs == 0) {
        if (!dryRun && !update) return std::nullopt;
        err << "vestral: " << (dryRun ? "--dry-run" : "--update") << " goes with --import FILE\n";
        return 2;
    }
    if (runs > 1) {
        std::vector<const char*> given;
        if (importFile) given.push_back("--import");
        if (exportFormat) given.push_back("--export");
        if (importLocations) given.push_back("--import-locations");
        if (exportLocations) given.push_back("--export-locations");
        if (syncDir) given.push_back("--sync");
        if (query) given.push_back("--query");
        err << "vestral: ";
        // Three options read as "--import, --export and --sync"; two are joined by " and " alone.
        for (std::size_t i = 0; i < given.size(); ++i)
            err << (i == 0 ? "" : i + 1 == given.size() ? " and " : ", ") << given[i];
        err << " cannot be used together\n";
        return 2;
    }
    if (importFile || importLocations) {
        const std::string& file = importFile ? *importFile : *importLocations;
        if (file.empty()) {
            err << "vestral: " << (importFile ? "--import" : "--import-locations") << " needs a file name\n";
            return 2;
        }
        // A reader of the report that goes away (| head) must not stop the
        // import between two entries.
        std::signal(SIGPIPE, SIG_IGN);
        return importFile ? runImport(file, dryRun, out, err, update)
                          : runImportLocations(file, dryRun, update, out, err);
    }
    // The import runs have returned by now, so either flag here belongs to a run that does not
    // take it.
    if (dryRun || update) {
        err << "vestral: " << (dryRun ? "--dry-run" : "--update") << " goes with --import FILE\n";
        return 2;
    }
    if (exportLocations) return runExportLocations(out, err);
    if (query) return runQuery(*query, out, err);
    if (syncDir) {
        if (syncDir->empty()) {
            err << "vestral: --sync needs a folder\n";
            return 2;
        }
        // With the signal ignored, writing to a closed pipe fails as an ordinary stream error
        // instead of ending the process partway through the sync.
        std::signal(SIGPIPE, SIG_IGN);
        return runSync(*syncDir, out, err);
    }
    // Must come before the format check, whose list does not include "vdir".
    if (exportDir) {
        if (exportDir->empty()) {
            err << "vestral: --export vdir needs a folder\n";
            return 2;
        }
        return runExportFolder(*exportDir, out, err);
    }
    // Exactly one run was asked for and the others have returned, so `exportFormat` holds a value
    // here.
    const std::string format = lowerCase(*exportFormat);
    if (format == "vcard3") return runExport("vcard", out, err);
    // Unknown names have to stop here: runExport writes vCard 3.0 for whatever it does not
    // recognise.
    if (format != "csv" && format != "vcard" && format != "vcard4" && format != "abook" && format != "ldif") {
        err << "vestral: --export takes csv, vcard, vcard4, abook, ldif or vdir DIR, not \"" << *exportFormat << "\"\n";
        return 2;
    }
    return runExport(format, out, err);
}

}  // namespace vestral::exchange
