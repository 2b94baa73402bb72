// Ports a printer can print to, and sending a finished job's bytes there.
#pragma once
#include "win/types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qrspool {

enum class PortKind { File, Path, Device, Socket };

// The kind of a port name: "FILE:", an absolute path, a device under /dev/,
// or socket://host:port. Nothing else is a port.
std::optional<PortKind> port_kind(std::string_view port);
const char *port_kind_name(PortKind kind);

struct Delivery {
  bool ok = false;
  std::string output;  // where the bytes went (file path or the port)
  std::string error;   // why not, when !ok
  bool cancelled = false;
};

// Sends the spool file to the port. FILE: writes <output folder>/<file_name>.
// keep_going is asked between chunks; false stops the transfer (cancelled).
Delivery deliver(const std::string &port, const std::string &spool_path, const std::string &file_name,
                 const std::function<bool()> &keep_going);

} // namespace qrspool
