#pragma once
// What a scan computes from the scanners' results before the selection dialog: merge
// priorities, de-duplication against the library and between candidates. Pure functions over
// records (the normalisation of commands reads shell links through the OS layer); any thread,
// but the library's records belong to the UI thread.

#include <functional>
#include <set>
#include <string>

#include "core/library/game_record.h"

namespace orvan::discovery {

using library::Games;

// Merge priority of a platform name, surrounding blanks trimmed: 5 for the stores, 3 for
// "Windows", 1 for "Custom", 0 for anything else ("Origin/EA", "Steam Web" included).
int platform_priority(const std::string& platform);

struct MergeResult {
    Games records;                      // the records to offer, copies with `parent` cleared
    std::set<std::string> accepted_ids;  // ids accepted along the way (replaced ones included)
};

using NormalizeFn = std::function<std::string(const std::string&)>;

// `_merge_with_selection` up to the dialog: candidates whose id is in the library or already
// accepted, or whose normalised command is empty or in the library, are skipped; one record is
// kept per normalised command, replaced only by a candidate of strictly higher priority.
// Logs the merge's lines under the "discovery" logger.
MergeResult merge_scan_results(const Games& library, const Games& candidates,
                               const NormalizeFn& normalize);
MergeResult merge_scan_results(const Games& library, const Games& candidates);

// The records the user ticked, ready to join the library's root: `parent` null and `added_ts`
// = `now_seconds` unless they already carry one.
void prepare_chosen(Games& chosen, long long now_seconds);

}  // namespace orvan::discovery
