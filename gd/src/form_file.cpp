// The form file reader (see form_file.h).
#include "form_file.h"

#include <cstring>

namespace gd {

// Turns the bytes of a form file into a list of commands and a list of pages, or into nothing when
// the header, the head width or a command before the job end fails a check. walk_form hands over
// commands whose lengths it has checked, and the callback pairs each p command with the first u
// after it to get that page's colour order.
std::optional<ParsedForm> parse_form(std::span<const BYTE> data) {
  if (data.size() < kFormHeaderSize || std::memcmp(data.data(), kFormMagic, sizeof kFormMagic) != 0) return std::nullopt;
  const std::uint32_t width = data[72] | data[73] << 8 | data[74] << 16 | std::uint32_t{data[75]} << 24;
  if (width != GD_HEAD_WIDTH_DOTS) return std::nullopt;
  ParsedForm form;
  bool broken = false, order_pending = false, ended = false;
  const bool walked = walk_form(data, kFormHeaderSize, [&](const FormCommand &c) {
    form.commands.push_back(c);
    const std::size_t payload = c.offset + 4, length = c.size - 4;
    if (c.letter == 'p') {
      // Returning false only stops walk_form, which still reports success, so the flag is what
      // marks the form as broken.
      if (length < 40) return !(broken = true);
      FormPageEntry page;
      page.id = static_cast<WORD>(data[c.offset + 32] | data[c.offset + 33] << 8);
      page.offset = c.offset;
      std::memcpy(page.payload, data.data() + payload, 40);
      form.pages.push_back(page);
      order_pending = true;
    } else if (c.letter == 'u' && order_pending) {
      if (length < 8) return !(broken = true);
      std::memcpy(form.pages.back().order, data.data() + payload, 8);
      // Ends the order with a zero, since it is read as a C string later.
      form.pages.back().order[7] = 0;
      order_pending = false;
    } else if (c.letter == 's' && length >= 3 && data[payload + 2] == 2) {
      if (!form.pages.empty()) form.last_page = form.pages.back().id;
      ended = true;
      return false; // the job end closes the form
    }
    return true;
  });
  if (!walked || broken) return std::nullopt;
  if (!ended && !form.pages.empty()) form.last_page = form.pages.back().id;
  return form;
}

} // namespace gd
