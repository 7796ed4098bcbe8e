// Messages in the user's language: an id of the catalogues (translations/)
// with named arguments, formatted only when shown, so that the command line
// and the page word every refusal the same way in each language.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "message_catalogue.h"

namespace stamp {

// A language of the catalogues: its index in kCatalogueLanguageList, which
// the build makes from the catalogues found in translations/. English is
// always the first; the others follow by tag.
enum class Language : std::uint8_t {
  kEnglish = 0,
};

// Every language of the catalogues, English first.
std::vector<Language> CatalogueLanguages();

// The language of a tag such as "ru", "pt-BR", "zh_CN.UTF-8" or "zh-Hant-HK"
// (BCP 47 or a POSIX locale), or nothing for a language without a catalogue.
std::optional<Language> LanguageOfTag(std::string_view tag);
// The tag of a language as the page and --lang name it, its catalogue's
// file name: en, ru, pt-BR, zh-CN, ...
std::string_view TagOf(Language language);

// The tags of every language of the catalogues, English first, for the
// messages that list them: "en, de, ..., zh-TW" with the separator ", ".
std::string LanguageTags(std::string_view separator);

// Which plural form of a message a count takes in a language, by the
// language's own rule (its catalogue's Plural-Forms).
std::size_t PluralForm(Language language, std::uint64_t count);

struct Message;

// A named argument: a text (a file name, a value), a number, which chooses
// the plural form when it is the count, or a message of its own, shown in
// the same language. A text may come from a hostile file, so it is shown
// through Printable (unicode_text.h), its hidden characters as escapes,
// unless it was made a text already in its shown form.
struct MessageArgument {
  std::string_view name;
  std::string text;
  std::shared_ptr<const Message> message;
  std::optional<std::uint64_t> number;
  bool alreadyShown = false;
};

struct Message {
  MessageId id;
  std::vector<MessageArgument> arguments;
};

MessageArgument Text(std::string_view name, std::string_view text);
// A text that is already as it is shown, such as a message formatted
// before, put in as it is; escaping it again would double its backslashes.
MessageArgument ShownText(std::string_view name, std::string_view text);
MessageArgument Number(std::string_view name, std::uint64_t number);
MessageArgument Nested(std::string_view name, Message message);

Message Say(MessageId id, std::vector<MessageArgument> arguments = {});

// The message's text in the language, its arguments put in.
std::string Format(const Message& message, Language language);

// A text of a catalogue by its id, with its arguments put in; nothing for an
// id that the catalogue does not have.
std::optional<std::string> FormatById(std::span<const CatalogueEntry> catalogue,
                                      std::string_view id, Language language,
                                      const std::vector<MessageArgument>& arguments);

}  // namespace stamp
