# Copies the source profiles (SRC) into the system colour folder,
# <QR770_ROOT>/color, with QR770_ROOT defaulting as the platform layer does.
if(DEFINED ENV{QR770_ROOT} AND NOT "$ENV{QR770_ROOT}" STREQUAL "")
  set(root "$ENV{QR770_ROOT}")
elseif(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
  set(root "$ENV{XDG_DATA_HOME}/qr770")
else()
  set(root "$ENV{HOME}/.local/share/qr770")
endif()
file(GLOB profiles ${SRC}/vt305*.icm)
file(MAKE_DIRECTORY ${root}/color)
file(COPY ${profiles} DESTINATION ${root}/color)
message(STATUS "Colour profiles installed into ${root}/color")
