/* The job settings record field by field: name, offset and kind of every
 * member (public part, private part, the paper record and the colour block),
 * so that tools can show and change fields by name and validation can say
 * which fields it repaired. */
#pragma once
#include "job_settings.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace jobsettings {

enum class FieldKind { U8, U16, I16, U32, I32, Text, Bytes };

struct Field {
  const char *name;   // "dmCopies", "PaperInfo.dwGap", "color.nGamma"
  size_t offset;      // in the 1384-byte record
  FieldKind kind;
  size_t count;       // elements (Text: WCHARs, Bytes/U8: bytes)
};

std::span<const Field> Fields();
const Field *FindField(std::string_view name);

/* The field's value as text: numbers in decimal, texts as UTF-8, bytes as hex. */
std::string FormatField(const JOB_SETTINGS &record, const Field &field);
/* Sets the field from text (numbers decimal or 0x hex; U8 arrays as
 * "4,1,1,0"; Bytes as hex). On failure returns the reason, record unchanged. */
std::optional<std::string> ParseField(JOB_SETTINGS *record, const Field &field, std::string_view text);

} // namespace jobsettings
