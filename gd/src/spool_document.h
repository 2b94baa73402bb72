// One spooler document of a utility or setting job: started with its name and
// the RAW data type, fed one command at a time, and ended. A document that is
// not ended (a step failed) is aborted when it goes out of scope, so a
// half-built job never reaches the printer.
#pragma once
#include "QR770GD.h"

#include <cstddef>
#include <span>

namespace gd {

inline constexpr WCHAR kSettingDocument[] = u"// *** Setting Command *** //";
inline constexpr WCHAR kUtilityDocument[] = u"// *** Utility Command *** //";
inline constexpr std::size_t kCommandBufferSize = 4096;

// Writes all of `bytes`, calling WritePrinter until every byte is accepted.
// False when a call fails or accepts nothing.
bool write_all(HANDLE printer, std::span<const BYTE> bytes);

class SpoolDocument {
public:
  SpoolDocument(COMMAND_CONTEXT &context, const WCHAR *name);
  ~SpoolDocument();
  SpoolDocument(const SpoolDocument &) = delete;
  SpoolDocument &operator=(const SpoolDocument &) = delete;

  bool started() const { return job_ != 0; }
  // Builds one command into the 4096-byte buffer with `build(capacity, dst,
  // &length)` and writes it; false (and the document is spoiled) when either fails.
  template <typename Build>
  bool command(Build build) {
    if (!ok_) return false;
    DWORD length = 0;
    if (!build(static_cast<DWORD>(kCommandBufferSize), buffer_, &length) || length > kCommandBufferSize) return ok_ = false;
    if (length && !write_all(context_.hPrinter, {buffer_, length})) return ok_ = false;
    return true;
  }
  // Ends the document; true when every command was written and it ended.
  bool end();

private:
  COMMAND_CONTEXT &context_;
  DWORD job_ = 0;
  bool ok_ = false;
  bool ended_ = false;
  BYTE buffer_[kCommandBufferSize] = {};
};

} // namespace gd
