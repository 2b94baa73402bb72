/* The overlay check of a job settings record: whether the form file named by
 * szFormPath can be used in the form mode of nFormMode. Bit 31 of nFormMode
 * turns the overlay function on and bits 0..3 give the mode; recording (1)
 * and printing with the form sent first (3) need an existing folder and a
 * file name ending in ".ofe", the driver-side merge (2) an existing ".ofe"
 * file. The extension is compared exactly, in lower case. One function for
 * the start of a job and the settings pages alike. */
#pragma once
#include "job_settings.h"

#ifdef __cplusplus
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "win/text.h"

namespace jobsettings {

enum class OverlayPath { Off, Good, Bad };

// The form path of the settings as a file name of this system ('\\' read as
// '/'); nothing when it is empty or not terminated.
inline std::optional<std::string> FormPath(const JOB_SETTINGS &s) {
  constexpr std::size_t n = sizeof s.szFormPath / sizeof s.szFormPath[0];
  std::size_t len = 0;
  while (len < n && s.szFormPath[len]) ++len;
  if (len == 0 || len == n) return std::nullopt;
  std::string text = win::narrow(std::u16string_view(s.szFormPath, len));
  for (char &c : text)
    if (c == '\\') c = '/';
  return text;
}

inline OverlayPath CheckOverlay(const JOB_SETTINGS &s) {
  if (s.nFormMode >= 0) return OverlayPath::Off;
  const DWORD mode = static_cast<DWORD>(s.nFormMode) & 0xFu;
  if (mode != 1 && mode != 2 && mode != 3) return OverlayPath::Good;
  const std::optional<std::string> text = FormPath(s);
  if (!text) return OverlayPath::Bad;
  const std::filesystem::path path(*text);
  if (path.extension().string() != ".ofe" || path.stem().empty()) return OverlayPath::Bad;
  std::error_code ec;
  if (mode == 2) return std::filesystem::is_regular_file(path, ec) ? OverlayPath::Good : OverlayPath::Bad;
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  return std::filesystem::is_directory(folder, ec) ? OverlayPath::Good : OverlayPath::Bad;
}

// The form path when the overlay check passes; nothing otherwise.
inline std::optional<std::string> UsableFormPath(const JOB_SETTINGS &s) {
  if (CheckOverlay(s) != OverlayPath::Good) return std::nullopt;
  return FormPath(s);
}

} // namespace jobsettings
#endif
