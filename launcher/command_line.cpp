#include "command_line.h"

#include <windows.h>

#include <cstring>

namespace {

constexpr unsigned char kEnd = 0x00;
constexpr unsigned char kQuote = 0x22;
constexpr unsigned char kLastSeparator = 0x20;

// Room that the system is given for the launcher's own path.
constexpr DWORD kOwnPathRoom = 261;

unsigned char ByteAt(const char* position) { return static_cast<unsigned char>(*position); }

bool IsSeparator(const char* position) {
  const unsigned char byte = ByteAt(position);
  return byte != kEnd && byte <= kLastSeparator;
}

bool IsEndOrSeparator(const char* position) { return ByteAt(position) <= kLastSeparator; }

// Takes one whole character of the code page, so that the second byte of a
// double-byte character is never read as a quote or a separator.
std::size_t TakeCharacter(const char*& position, char* destination) {
  const char* next = CharNextA(position);
  const auto width = static_cast<std::size_t>(next - position);
  if (destination != nullptr) {
    std::memcpy(destination, position, width);
  }
  position = next;
  return width;
}

}  // namespace

Text AllocateText(std::size_t length) {
  Text text(static_cast<char*>(std::malloc(length + 1)));
  if (text) {
    text[length] = '\0';
  }
  return text;
}

const char* SkipToToken(const char* position) {
  for (;;) {
    while (IsSeparator(position)) {
      position = CharNextA(position);
    }
    if (ByteAt(position) != kQuote || ByteAt(position + 1) != kQuote) {
      return position;
    }
    position += 2;
  }
}

std::size_t WalkToken(const char*& position, char* destination) {
  std::size_t length = 0;
  auto take = [&] {
    length += TakeCharacter(position, destination == nullptr ? nullptr : destination + length);
  };
  while (!IsEndOrSeparator(position)) {
    if (ByteAt(position) != kQuote) {
      take();
      continue;
    }
    ++position;
    while (ByteAt(position) != kEnd && ByteAt(position) != kQuote) {
      take();
    }
    if (ByteAt(position) == kQuote) {
      ++position;
    }
  }
  return length;
}

namespace {

// Copies a token that WalkToken has counted, walking it a second time.
Text CopyToken(const char* start, std::size_t length) {
  Text token = AllocateText(length);
  if (token) {
    WalkToken(start, token.get());
  }
  return token;
}

}  // namespace

Text ReadNextToken(const char*& position) {
  position = SkipToToken(position);
  const char* start = position;
  return CopyToken(start, WalkToken(position, nullptr));
}

int CountArguments() {
  const char* position = SkipToToken(GetCommandLineA());
  WalkToken(position, nullptr);  // the program name
  int count = 0;
  for (;;) {
    position = SkipToToken(position);
    if (WalkToken(position, nullptr) == 0) {
      return count;
    }
    ++count;
  }
}

Text GetArgument(int index) {
  if (index == 0) {
    Text path = AllocateText(kOwnPathRoom);
    if (path) {
      // Older systems leave a path that fills the room unterminated.
      path[GetModuleFileNameA(nullptr, path.get(), kOwnPathRoom)] = '\0';
    }
    return path;
  }
  if (index < 0) {
    return AllocateText(0);
  }
  // Tokens before the one asked for are only counted, never copied.
  const char* position = GetCommandLineA();
  for (;; --index) {
    position = SkipToToken(position);
    const char* start = position;
    const std::size_t length = WalkToken(position, nullptr);
    if (index == 0 || length == 0) {
      return CopyToken(start, length);
    }
  }
}
