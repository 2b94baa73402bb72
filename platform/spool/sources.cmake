# The spooler stand-in: printers, printer data, jobs and ports over SQLite.
find_package(SQLite3 REQUIRED)
list(APPEND QR770_PLATFORM_SOURCES
  spool/store.cpp
  spool/handles.cpp
  spool/printers.cpp
  spool/printer_data.cpp
  spool/printer_data_enum.cpp
  spool/ports.cpp
  spool/jobs.cpp)
list(APPEND QR770_PLATFORM_LIBS SQLite::SQLite3)
