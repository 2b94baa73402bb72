# The drawing engine and printer device contexts: appended to the platform
# library's sources. Rasterising through cairo and pixman (text through
# fontconfig and FreeType), PDF pages through poppler.
pkg_check_modules(QR770_GDI_DEPS REQUIRED IMPORTED_TARGET cairo pixman-1 poppler-glib fontconfig)
set(QR770_GDI_SOURCES
  gdi/bitblt.cpp
  gdi/brushes.cpp
  gdi/device_context.cpp
  gdi/drawing.cpp
  gdi/engine_objects.cpp
  gdi/fonts.cpp
  gdi/gdi_objects.cpp
  gdi/memory.cpp
  gdi/palettes.cpp
  gdi/paths.cpp
  gdi/pdf_document.cpp
  gdi/playback.cpp
  gdi/raster.cpp
  gdi/stretch.cpp
  gdi/surfaces.cpp
  gdi/swizzle.cpp
  gdi/text_out.cpp)
# The pixel-layout exchange is a hot loop: let GCC vectorise it at -O2 too
# (clang does so by default).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(gdi/swizzle.cpp PROPERTIES COMPILE_OPTIONS "-ftree-vectorize;-fvect-cost-model=dynamic")
endif()
list(APPEND QR770_PLATFORM_SOURCES ${QR770_GDI_SOURCES})
list(APPEND QR770_PLATFORM_LIBS PkgConfig::QR770_GDI_DEPS)
