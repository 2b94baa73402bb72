// The `--set FIELD=VALUE` argument of the commands that change job settings:
// the field is looked up by name; the value is parsed later against the record.
#pragma once
#include "job_settings_fields.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qr770cli {

using FieldChanges = std::vector<std::pair<const jobsettings::Field *, std::string>>;

// Adds the change named by `assignment` to `changes`; an error text otherwise.
inline std::optional<std::string> add_field_change(const std::string &assignment, FieldChanges &changes) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) return "--set needs FIELD=VALUE, not '" + assignment + "'";
  const jobsettings::Field *f = jobsettings::FindField(assignment.substr(0, eq));
  if (!f) return "unknown field '" + assignment.substr(0, eq) + "' (see 'qr770 settings QUEUE')";
  changes.emplace_back(f, assignment.substr(eq + 1));
  return std::nullopt;
}

} // namespace qr770cli
