// RunTree: a run of -in, formatting files and folders in place, several files
// at once, with one report line per file that matters, in walk order, and a
// closing count.
#pragma once

#include <cstdint>

#include "settings/command_line.h"
#include "settings/config.h"

// The closing count of a run in place, "N files, C changed, R refused, E
// errors" (and ", G generated" when the style read from each file left
// generated files alone), and the exit status it makes.
struct TreeTally {
    unsigned long files = 0;       // distinct files named or found, and named paths in error
    unsigned long changed = 0;     // with -chk: would change
    unsigned long refused = 0;     // their tokens would change
    unsigned long errors = 0;      // every error, the lines not laid out included
    unsigned long notLaidOut = 0;  // files with a line that could not be laid out
    unsigned long generated = 0;   // files found in a walk that say they are generated

    // -1 for a refusal or any error other than a line not laid out, which
    // makes -2; then 1 when checkOnly found files that would change; else 0.
    std::int16_t status(bool checkOnly) const;
};

// Formats in place the paths argv[tree.firstPath..argc-1] with config, as
// the command line left it. A path that names nothing and is spelled like a
// directive ends the run before anything else, as a setting put after -in;
// then the configuration file pConfig names, if any, is read, and one that
// cannot be read or has errors ends the run before any file is touched.
// Without one, and without project.noProject, each file takes the settings
// of its project file (settings/project_settings.h); every project file that
// applies is read before any file is touched, and one that cannot be read or
// has errors ends the run so. Prints only this mode's messages on standard
// output; with tree.showDiff, which checks as tree.checkOnly does, standard
// output carries a unified diff of each file that would change, named from
// the current folder (a file outside it is an error), and the messages go to
// standard error. With tree.pGitRevision, git is asked about every file
// before any is touched (formatter/tree/git_ranges.h): a file with changed
// lines is formatted (or checked) in those lines only, a file new since the
// commit whole, a file without a change not at all; a file git does not
// track is named and left alone, and one in no repository is an error. git
// missing, a commit it does not know, or a failure of git ends the run so.
//
// Returns 0 on success; 1 when tree.checkOnly found files that would change;
// -2 when a file had a line that could not be laid out; -1 for any other
// error or refusal. -1 wins over -2, and -2 over 1.
std::int16_t RunTree(int argc, char** argv, const TreeRequest& tree, const ProjectRequest& project,
                     Config config);
