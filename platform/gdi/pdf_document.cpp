// PDF pages through poppler's cairo renderer, and the calls that tell an
// application how many pages a PDF has and how large they are.
#include "pdf_document.h"

#include "win/gdi.h"
#include "win/text.h"

#include <poppler.h>

namespace qrgdi {

// Wraps one poppler document for drawing and measuring pages, and exposes the measuring part
// through two C entry points. The constructor turns the path into a URI and keeps doc_ null if
// anything fails, so the methods test doc_ instead of catching errors. The entry points open a
// temporary PdfDocument per call and close it on return.
PdfDocument::PdfDocument(const std::string &path) {
  GError *error = nullptr;
  gchar *uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    // Relative paths: resolve against the working directory first.
    if (error) g_clear_error(&error);
    // The fallback ignores its own error, since a null uri already leaves the object without a
    // document.
    gchar *abs = g_canonicalize_filename(path.c_str(), nullptr);
    uri = g_filename_to_uri(abs, nullptr, nullptr);
    g_free(abs);
  }
  if (!uri) return;
  doc_ = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (error) g_error_free(error);
}

PdfDocument::~PdfDocument() {
  if (doc_) g_object_unref(doc_);
}

int PdfDocument::page_count() const { return doc_ ? poppler_document_get_n_pages(doc_) : -1; }

bool PdfDocument::page_size(int index, double *width, double *height) const {
  // A negative or too large index is refused here, and width and height then stay untouched.
  if (!doc_ || index < 0 || index >= page_count()) return false;
  PopplerPage *page = poppler_document_get_page(doc_, index);
  if (!page) return false;
  poppler_page_get_size(page, width, height);
  g_object_unref(page);
  return true;
}

bool PdfDocument::render(int index, cairo_t *cr, double w, double h) const {
  if (!doc_ || index < 0 || index >= page_count()) return false;
  PopplerPage *page = poppler_document_get_page(doc_, index);
  if (!page) return false;
  double pw = 0, ph = 0;
  poppler_page_get_size(page, &pw, &ph);
  bool ok = pw > 0 && ph > 0;
  if (ok) {
    cairo_save(cr);
    // Each axis has its own factor, so the page is stretched if the proportions differ: 595 points
    // drawn 1190 wide gives 2.
    cairo_scale(cr, w / pw, h / ph);
    poppler_page_render_for_printing(page, cr);
    cairo_restore(cr);
  }
  g_object_unref(page);
  return ok;
}

} // namespace qrgdi

QR770_EXTERN_C int QrGetPdfPageCount(LPCWSTR path) {
  if (!path) return -1;
  qrgdi::PdfDocument doc(win::narrow(path));
  return doc.page_count();
}

QR770_EXTERN_C BOOL QrGetPdfPageSize(LPCWSTR path, int pageIndex, double *width, double *height) {
  if (!path || !width || !height) return FALSE;
  qrgdi::PdfDocument doc(win::narrow(path));
  return doc.page_size(pageIndex, width, height) ? TRUE : FALSE;
}
