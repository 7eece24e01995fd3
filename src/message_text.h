// Input as a message shows it: bounded, so that a 100 MB line or a binary
// file cannot flood the terminal, and escaped, so that its bytes cannot act
// as control sequences there.
#pragma once

#include <string>
#include <string_view>

// Printable ASCII as it is, any other byte (and the backslash, so that the
// escapes stay unambiguous) as \xNN.
inline void append_escaped(std::string &text, char byte) {
  static const char hex[] = "0123456789abcdef";
  const unsigned char c = static_cast<unsigned char>(byte);
  if (c >= 0x20 && c < 0x7f && c != '\\') {
    text += static_cast<char>(c);
    return;
  }
  text += "\\x";
  text += hex[c >> 4];
  text += hex[c & 15];
}

// At most `limit` bytes of `input`, escaped, with "..." where it is cut.
inline std::string shown_text(std::string_view input, size_t limit = 200) {
  std::string text;
  const size_t n = input.size() < limit ? input.size() : limit;
  for (size_t i = 0; i < n; i++)
    append_escaped(text, input[i]);
  if (n < input.size())
    text += "...";
  return text;
}
