// Conversions between the layer's UTF-8 "ANSI" strings and UTF-16.
#include "win/text.h"
#include "win/user.h"

#include <gtest/gtest.h>

TEST(Text, RoundTripsAcrossPlanes) {
  // "Korvo " fills units 0 to 5, so the first katakana is w[6]; the last symbol lies beyond U+FFFF
  // and needs a surrogate pair.
  const std::string s = "Korvo \xE3\x83\x97\xE3\x83\xAA \xF0\x9F\x96\xA8 QM";
  std::u16string w = win::widen(s);
  EXPECT_EQ(w[6], u'\u30D7');
  EXPECT_EQ(win::narrow(w), s);
}

TEST(Text, InvalidBytesBecomeReplacementCharacters) {
  // The literal is split because "\xFFb" would read as one escape. The cut-off sequence E3 83
  // yields two replacements.
  std::u16string w = win::widen(std::string("a\xFF" "b\xE3\x83", 5));
  EXPECT_EQ(w, std::u16string(u"a\uFFFDb\uFFFD\uFFFD"));
}

TEST(MessageBox, DefaultAnswerIsTheDefaultButton) {
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO | MB_DEFBUTTON2), IDNO);
  int answer = IDCANCEL;
  QrSetMessageBoxHandler([](HWND, LPCWSTR, LPCWSTR, UINT, void *ctx) { return *static_cast<int *>(ctx); }, &answer);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDCANCEL);
  QrSetMessageBoxHandler(nullptr, nullptr);
}
