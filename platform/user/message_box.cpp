// Message boxes go to the attached front end. Without one, the text goes to
// stderr as one line and the default button answers.
#include "win/text.h"
#include "win/user.h"

#include <stdio.h>

#include <atomic>

namespace {
// Routes message boxes through one process-wide handler, held with its context in two atomics that
// QrSetMessageBoxHandler fills and MessageBoxW reads on each call. While the handler is null,
// nothing waits for a person: the answer is worked out from the type bits alone.
std::atomic<QR770_MESSAGEBOX_HANDLER> g_handler{nullptr};
std::atomic<void *> g_context{nullptr};

// Bits 0 to 3 name the button set and bits 8 to 11 the default's index: MB_YESNO with
// MB_DEFBUTTON2 (0x104) gives def 1, so IDNO. An index past the set falls back to the first
// button.
int default_button(UINT type) {
  UINT buttons = type & 0xFu;
  UINT def = (type >> 8) & 0xFu;
  switch (buttons) {
  case MB_OKCANCEL: return def == 1 ? IDCANCEL : IDOK;
  case MB_ABORTRETRYIGNORE: return def == 1 ? IDRETRY : def == 2 ? IDIGNORE : IDABORT;
  case MB_YESNOCANCEL: return def == 1 ? IDNO : def == 2 ? IDCANCEL : IDYES;
  case MB_YESNO: return def == 1 ? IDNO : IDYES;
  case MB_RETRYCANCEL: return def == 1 ? IDCANCEL : IDRETRY;
  default: return IDOK;
  }
}
} // namespace

QR770_EXTERN_C void QrSetMessageBoxHandler(QR770_MESSAGEBOX_HANDLER handler, void *context) {
  // The context goes first, so a call that loads this handler does not pair it with the context
  // from before.
  g_context.store(context);
  g_handler.store(handler);
}

QR770_EXTERN_C int MessageBoxW(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (QR770_MESSAGEBOX_HANDLER h = g_handler.load()) return h(hwnd, text, caption, type, g_context.load());
  std::string t = text ? win::narrow(text) : std::string();
  std::string c = caption ? win::narrow(caption) : std::string();
  fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  return default_button(type);
}
