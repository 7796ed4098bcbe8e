// stamp-launcher: makes a new launcher from a finished one.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "built_launcher.h"
#include "messages.h"
#include "stamp_command.h"
#include "unicode_text.h"

#ifdef _WIN32
#include <windows.h>

namespace {

// An argument as UTF-8, which the command takes every name and text in. A
// lone surrogate, which a wide command line may hold, stays one that the
// checks of the texts refuse, rather than becoming U+FFFD.
std::string Utf8Of(const wchar_t* wide) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16");
  return stamp::Utf8Of(std::u16string_view(reinterpret_cast<const char16_t*>(wide), wcslen(wide)));
}

// The language of Windows' own menus and dialogs, which the user chose.
stamp::Language UserLanguage() {
  const LANGID language = GetUserDefaultUILanguage();
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return stamp::Language::kEnglish;
  }
  return stamp::LanguageOfTag(Utf8Of(name)).value_or(stamp::Language::kEnglish);
}

}  // namespace

// The wide-character arguments hold every name that Windows allows; the
// ANSI ones only those of the code page, with '?' for the rest.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> texts;
  for (int index = 1; index < argc; ++index) texts.push_back(Utf8Of(argv[index]));
  const std::vector<std::string_view> arguments(texts.begin(), texts.end());
  return stamp::RunStampCommand(arguments, UserLanguage(), stamp::BuiltLauncher(), stdout, stderr);
}
#else
namespace {

// The language of messages as POSIX orders the settings: LC_ALL, then
// LC_MESSAGES, then LANG.
stamp::Language UserLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return stamp::LanguageOfTag(value).value_or(stamp::Language::kEnglish);
    }
  }
  return stamp::Language::kEnglish;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return stamp::RunStampCommand(arguments, UserLanguage(), stamp::BuiltLauncher(), stdout, stderr);
}
#endif
