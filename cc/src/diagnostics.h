// Diagnostic output that device flags ask for: line logs collected into
// 24-bit bitmaps written at close, and a raw dump of the current RGB line.
// Files go to the folder named by QR770_CC_DIAG_DIR (default: the temporary
// folder), in its subfolders "LogBmp" and "BMPOUT".
#pragma once
#include "context.h"

#include <string>

namespace mcc4 {

enum class LogKind { Input = 0, Table = 1, Ink = 2 };

// Appends this line (RGB planes, or the ink planes) as row nLine of a log.
void log_rgb_line(MCC4_CONTEXT &ctx, LogKind kind, uint32_t w);
void log_ink_line(MCC4_CONTEXT &ctx, uint32_t w);
// Writes the log as "<dir>/LogBmp/<name>NNN.bmp"; true when written.
bool write_log_bitmap(MCC4_CONTEXT &ctx, LogKind kind);
// Writes the three RGB planes of this line to "<dir>/BMPOUT/RGBData_R.txt" etc.
void dump_rgb_line(MCC4_CONTEXT &ctx, uint32_t w);

std::string diagnostic_folder();

} // namespace mcc4
