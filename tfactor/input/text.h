// Text as users hold it: the check that input is UTF-8, the conversion of Latin-1, Windows-1252
// and UTF-16 files, names brought to one Unicode form, missing-value spellings, decimal commas
// and text made safe to show on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tfactor/input/table.h"

namespace tf {

// "utf-8" (or "utf8"), "latin1" (or "iso-8859-1"), "cp1252" (or "windows-1252"), any case;
// nullopt for anything else.
std::optional<Encoding> parse_encoding(std::string_view s);

// The bytes of src as UTF-8: converted from e (iconv) unless e is utf8, and from UTF-16 when
// the input starts with a UTF-16 byte-order mark, whatever e says. `name` stands for the input
// in messages (a DataError when a byte cannot be converted).
Source decoded(Source src, Encoding e, std::string name);

// The first byte of [b, e) of 0x80 or above, or nullptr; eight bytes at a time.
const char* first_high(const char* b, const char* e);
// Whether s is plain ASCII (no byte of 0x80 or above).
bool ascii(std::string_view s);
// The offset of the first byte of s that does not belong to valid UTF-8, or nullopt.
std::optional<size_t> bad_utf8(std::string_view s);
// The message for text s whose byte at `at` is not UTF-8: not UTF-8 (byte 0xE9 in "...").
std::string not_utf8(std::string_view s, size_t at);
// A DataError "name: not UTF-8 (...)" when s is not valid UTF-8 (file names, arguments).
void need_utf8(std::string_view s, const std::string& what);

// s with control characters (and bytes that are not UTF-8) written as escapes: \x1b, \t, ...;
// line feeds are kept when keep_newlines is set. Text shown on the console goes through this.
std::string escaped(std::string_view s, bool keep_newlines = false);

// The text of a file read whole (raw, its bytes as they are), as UTF-8: decoded() applied;
// `name` stands for the file in messages.
std::string decoded_text(std::string_view raw, Encoding e, const std::string& name);

// s (valid UTF-8) in Unicode normal form C; ASCII text comes back as it is.
std::string nfc(std::string_view s);
// The offset of the first zero-width format character of s (a byte-order mark, a zero-width
// space or joiner, a soft hyphen, ...), or nullopt.
std::optional<size_t> format_char(std::string_view s, uint32_t* cp = nullptr);
// The error for a name (of the given role: "species", ...) that holds a zero-width format
// character, naming it and its byte; empty when there is none.
std::string invisible(std::string_view name, const std::string& role);
// s folded for comparison: Unicode case folding, in normal form C.
std::string casefold(std::string_view s);

// The one candidate within 2 edits (insertions, deletions, substitutions, swaps of two
// neighbours) of s, nearest first; empty when none is.
std::string did_you_mean(std::string_view s, const std::vector<std::string>& candidates);

// Whether a cell stands for a missing value: empty, NA, N/A, #N/A, NaN, NULL, null or "-"
// (blanks around ignored).
bool missing(std::string_view s);
// The spellings missing() takes, for messages and the README.
extern const char* const missing_spellings;

}  // namespace tf
