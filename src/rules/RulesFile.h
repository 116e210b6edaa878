// The rules file, "Vellmo-rules.json" beside the settings file: the junk rules in the order
// they are tried, and the allow list, as JSON a person can read and edit:
//   {
//     "rules": [
//       {"kind": "header", "field": "Subject", "test": "contains", "value": "viagra"},
//       {"kind": "header", "field": "X-Spam-Flag", "test": "is", "value": "YES", "name": "Spam flag"},
//       {"kind": "size", "octets": 5242880, "enabled": false},
//       {"kind": "first-seen", "days": 30}
//     ],
//     "allowed": ["friend@example.org", "example.com"]
//   }
// "test" is "contains", "is" or "matches" (a regular expression); "name" (the name shown
// instead of the one made from the rule) and "enabled" (true unless false) may be left out.
// Keys the program does not know are passed over.
#pragma once

#include "rules/Rule.h"

#include <QStringList>

#include <string>

namespace vellmo {

struct RulesFileContent {
    JunkRules rules;
    QStringList problems; ///< what was left out or changed, one sentence each; empty when nothing was
};

// The rules the file holds; a missing file holds none. A rule or an entry that cannot be
// used is left out and the rest kept; a rule whose "enabled" is neither true nor false is
// kept switched off; a file that cannot be read or is no JSON gives no rules. Each of these
// is told in `problems`. Never fails.
RulesFileContent loadRules(const std::string &path);

// Writes the file as a whole (see SavedFile.h). Fails with FileWriteError "Unable to write
// to %s"; the old file then stays as it was.
void saveRules(const std::string &path, const JunkRules &rules);

// The rules as the file's text.
QByteArray rulesFileText(const JunkRules &rules);

// Where the rules are kept: "Vellmo-rules.json" beside the settings file.
std::string rulesPath(const std::string &settingsPath);

} // namespace vellmo
