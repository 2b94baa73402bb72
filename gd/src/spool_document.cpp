// Spooler documents of the utility and setting jobs (see spool_document.h).
#include "spool_document.h"

#include "win/spool.h"

namespace gd {

// Sends raw bytes to a printer inside one spooler document, tracked by job_, ok_ and ended_. The
// constructor opens it and records the job id in the context, end() closes it at most once, and
// the destructor aborts a document that was opened but never ended.
bool write_all(HANDLE printer, std::span<const BYTE> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WritePrinter(printer, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written) || written == 0)
      return false;
    done += written;
  }
  return true;
}

SpoolDocument::SpoolDocument(COMMAND_CONTEXT &context, const WCHAR *name) : context_(context) {
  DOC_INFO_1W info{};
  info.pDocName = const_cast<LPWSTR>(name);
  info.pOutputFile = nullptr;
  info.pDatatype = const_cast<LPWSTR>(u"RAW");
  job_ = StartDocPrinterW(context.hPrinter, 1, &info);
  ok_ = job_ != 0;
  if (ok_) context.dwLastJobId = job_;
}

SpoolDocument::~SpoolDocument() {
  if (job_ && !ended_) AbortPrinter(context_.hPrinter);
}

bool SpoolDocument::end() {
  if (!job_ || ended_) return false;
  if (!ok_) return false; // left to the destructor, which aborts it
  // Set before the call, so even a failing EndDocPrinter is not followed by AbortPrinter in the
  // destructor.
  ended_ = true;
  return EndDocPrinter(context_.hPrinter) != 0;
}

} // namespace gd
