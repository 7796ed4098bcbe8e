// Cuts the launcher's own command line into arguments by the launcher's own
// rules (no backslash escapes, no doubled-quote escape) and reports the
// launcher's own path.
#pragma once

#include <cstdlib>
#include <memory>

// A zero-terminated byte text in the system's ANSI code page, on the C heap.
// Null only when its memory could not be obtained.
struct FreeText {
  void operator()(char* text) const { std::free(text); }
};
using Text = std::unique_ptr<char[], FreeText>;

// Allocates room for length bytes and a terminating zero byte; the zero byte
// is already in place at the end. Null when no memory could be had.
Text AllocateText(std::size_t length);

// Steps over separators, and over pairs of quotes where a token would begin.
const char* SkipToToken(const char* position);

// Walks one token from position, which SkipToToken has left at its start, and
// leaves position at the end or separator byte that ends it. Copies the
// token's bytes to destination unless it is null; returns its length. The
// counting walk and the copying walk are this one routine, so they agree.
std::size_t WalkToken(const char*& position, char* destination);

// Skips separators and dropped empty quote pairs at position, then reads one
// token. Position is left at the end or separator byte that ends the token.
Text ReadNextToken(const char*& position);

// The number of arguments after the program name.
int CountArguments();

// Index 0: the launcher's own path, from the system's record of the running
// module. Index 1 and above: that argument after the program name, or the
// empty text past the last one. A negative index gives the empty text.
Text GetArgument(int index);
