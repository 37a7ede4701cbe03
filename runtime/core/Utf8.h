#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// UTF-8 and UTF-16 helpers for file reading and script string conversion.
// Decoding is strict: overlong forms, surrogates, values above U+10FFFF and
// stray bytes all become U+FFFD, never an ASCII character, so text that was
// checked for '/' or '.' cannot gain one after conversion.
namespace ostrel {

constexpr char32_t kReplacementChar = 0xFFFD;

// Number of code points in the first `length` bytes (-1: up to the NUL).
// A sequence cut off by the end does not count; each invalid sequence counts
// as the one U+FFFD that utf8DecodeChar would produce for it.
std::int64_t utf8CodePointCount(const char* bytes, std::int64_t length = -1);

// Decodes the sequence at `bytes`, reading at most `length` bytes
// (-1: stops at a NUL). *used receives the bytes consumed (0 only when
// length is 0). Invalid or cut-off sequences give U+FFFD.
char32_t utf8DecodeChar(const char* bytes, int* used = nullptr, std::int64_t length = -1);

// Writes the UTF-8 form of `codePoint` to `out` (up to 4 bytes) when out is
// given and returns the byte count. Surrogates and values above U+10FFFF are
// written as U+FFFD.
int utf8EncodeChar(char32_t codePoint, char* out = nullptr);

// UTF-16 units (count -1: up to a 0 unit) to a NUL-terminated UTF-8 array.
// Null input gives null with *outLength 0. Unpaired surrogates become U+FFFD.
std::unique_ptr<char[]> utf16ToUtf8Buffer(const std::uint16_t* units, std::int64_t count, std::size_t* outLength);

// UTF-8 bytes (length -1: up to the NUL) to a 0-terminated UTF-16 array.
// Null input gives null with *outCount 0. Invalid sequences become U+FFFD;
// a sequence cut off by the end of the input ends the conversion.
std::unique_ptr<std::uint16_t[]> utf8ToUtf16Buffer(const char* bytes, std::int64_t length, std::size_t* outCount);

// The first `length` bytes, NULs included, as a browser's UTF-8 decoder reads a text answer or
// file: as utf8ToUtf16Buffer, except that a sequence cut off by the end becomes one U+FFFD.
// Null input gives null with *outCount 0.
std::unique_ptr<std::uint16_t[]> utf8ToUtf16Text(const char* bytes, std::size_t length, std::size_t* outCount);

} // namespace ostrel
