// Fuzzes the form file reader: the header and command walk of the start of a
// job printed with a form, the walk from each form page that the driver-side
// merge makes, the unpacking of every raster block into a block-sized buffer,
// and the command-stream decoder of qr770 decode on the same bytes.
#include "form_file.h"
#include "packbits.h"
#ifdef QR770_FUZZ_DECODE
#include "decode.h"
#endif

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > (1u << 22)) return 0; // a few pages of raster data are enough
  std::span<const BYTE> bytes(data, size);
  auto form = gd::parse_form(bytes);
  if (form) {
    std::vector<BYTE> block(64 * 1024);
    for (const gd::FormPageEntry &page : form->pages) {
      std::size_t blocks = 0;
      gd::walk_form(bytes, page.offset, [&](const gd::FormCommand &c) {
        if (c.letter == 'f' || c.letter == 'F') {
          gd::packbits_decode(bytes.subspan(c.data, c.data_size), block);
          ++blocks;
        }
        return c.letter != 's' && blocks < 64;
      });
    }
  }
#ifdef QR770_FUZZ_DECODE
  std::string error;
  qr770decode::decode(bytes, &error);
#endif
  return 0;
}
