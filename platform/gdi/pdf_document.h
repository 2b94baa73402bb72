// A PDF file opened with the PDF renderer (poppler): page count, page sizes
// in points, and drawing a page into a cairo context.
#pragma once
#include <cairo.h>

#include <string>

typedef struct _PopplerDocument PopplerDocument;

namespace qrgdi {

class PdfDocument {
public:
  explicit PdfDocument(const std::string &path);
  ~PdfDocument();
  PdfDocument(const PdfDocument &) = delete;
  PdfDocument &operator=(const PdfDocument &) = delete;
  bool ok() const { return doc_ != nullptr; }
  int page_count() const;
  bool page_size(int index, double *width, double *height) const;
  // Renders the page for printing, scaled so that the page fills w x h
  // device pixels at the context's current origin.
  bool render(int index, cairo_t *cr, double w, double h) const;

private:
  PopplerDocument *doc_ = nullptr;
};

} // namespace qrgdi
