/*
 * Turns a message id and its named arguments into text in one of four languages. A message stays
 * language-neutral until Format looks up its catalogue entry, picks the plural form by the
 * argument called "count" and fills the names in braces. A nested message goes through the same
 * path in the same language, so a whole tree of messages comes out in one language. FormatById
 * does this for a catalogue that the caller passes, found by textual id. Language values index
 * each entry's forms, so both must keep the same order.
 */
#include "messages.h"

#include <algorithm>
#include <cctype>

namespace stamp {
namespace {

static_assert(kCatalogueLanguages == static_cast<std::size_t>(Language::kSimplifiedChinese) + 1,
              "the catalogues hold every language, in the order of Language");

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The pointer leads into the caller's vector and lasts only as long as that stays unchanged; of
// two arguments with one name the first wins.
const MessageArgument* Find(const std::vector<MessageArgument>& arguments, std::string_view name) {
  const auto found =
      std::find_if(arguments.begin(), arguments.end(),
                   [&](const MessageArgument& argument) { return argument.name == name; });
  return found == arguments.end() ? nullptr : &*found;
}

// A nested message takes precedence over a number, and a number over the text.
std::string Shown(const MessageArgument& argument, Language language) {
  if (argument.message) return Format(*argument.message, language);
  if (argument.number) return std::to_string(*argument.number);
  return argument.text;
}

// Puts the arguments into a catalogue text; a name without an argument is
// left as it stands, which the catalogue check keeps from happening.
std::string Substitute(std::string_view text, const std::vector<MessageArgument>& arguments,
                       Language language) {
  std::string out;
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    // With no opening brace, close becomes npos too, so one test ends the loop for both a missing
    // and an unclosed brace; the remainder is then copied as it stands.
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(text.substr(0, open));
    const MessageArgument* argument = Find(arguments, text.substr(open + 1, close - open - 1));
    if (argument != nullptr) {
      out += Shown(*argument, language);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    // Moving past the closing brace means inserted text is never scanned again, so braces within
    // an argument's value stay literal.
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

std::string FormatEntry(const CatalogueEntry& entry, Language language,
                        const std::vector<MessageArgument>& arguments) {
  const auto& forms = entry.forms[static_cast<std::size_t>(language)];
  std::size_t form = 0;
  // An empty second form marks a text that doesn't vary with number. Otherwise a missing or
  // non-numeric count, or a form the entry lacks, falls back to the first.
  if (forms[1] != nullptr) {
    const MessageArgument* count = Find(arguments, "count");
    form = count && count->number ? PluralForm(language, *count->number) : 0;
    if (forms[form] == nullptr) form = 0;
  }
  return Substitute(forms[form], arguments, language);
}

}  // namespace

std::optional<Language> LanguageOfTag(std::string_view tag) {
  // "pt_BR.UTF-8@euro" and "pt-BR" alike: the language and the region or
  // script, without the encoding or modifier.
  tag = tag.substr(0, tag.find_first_of(".@"));
  // "pt_BR.UTF-8" is "pt-br" from here on, giving language "pt" and rest "br"; both are views into
  // lower. "pt-PT" and "zh-TW" match nothing below and yield nullopt.
  std::string lower = Lower(tag);
  std::replace(lower.begin(), lower.end(), '_', '-');
  const std::string_view language = std::string_view(lower).substr(0, lower.find('-'));
  const std::string_view rest =
      lower.size() > language.size() ? std::string_view(lower).substr(language.size() + 1) : "";
  if (language == "en") return Language::kEnglish;
  if (language == "ru") return Language::kRussian;
  // Brazilian Portuguese, and Portuguese of no region named.
  if (language == "pt" && (rest.empty() || rest.substr(0, 2) == "br")) {
    return Language::kBrazilianPortuguese;
  }
  // Simplified Chinese: so written, of mainland China or Singapore, or of
  // no region named.
  if (language == "zh" && (rest.empty() || rest.substr(0, 4) == "hans" ||
                           rest.substr(0, 2) == "cn" || rest.substr(0, 2) == "sg")) {
    return Language::kSimplifiedChinese;
  }
  return std::nullopt;
}

// Each tag returned here is one that LanguageOfTag maps back to the same language.
std::string_view TagOf(Language language) {
  switch (language) {
    case Language::kRussian:
      return "ru";
    case Language::kBrazilianPortuguese:
      return "pt-BR";
    case Language::kSimplifiedChinese:
      return "zh-CN";
    case Language::kEnglish:
      break;
  }
  return "en";
}

// Returns an index into an entry's forms for the language.
std::size_t PluralForm(Language language, std::uint64_t count) {
  switch (language) {
    case Language::kRussian:
      // one: 1, 21, 31 ...; few: 2-4, 22-24 ...; many: the rest.
      if (count % 10 == 1 && count % 100 != 11) return 0;
      // The test on the last two digits keeps out 12 to 14: 112 ends in 2 but leaves 12, so it
      // takes form 2, while 22 takes form 1.
      if (count % 10 >= 2 && count % 10 <= 4 && (count % 100 < 10 || count % 100 >= 20)) return 1;
      return 2;
    case Language::kBrazilianPortuguese:
      // Zero takes the singular here, whereas in English it takes the plural.
      return count > 1 ? 1 : 0;
    case Language::kSimplifiedChinese:
      return 0;
    case Language::kEnglish:
      break;
  }
  return count == 1 ? 0 : 1;
}

MessageArgument Text(std::string_view name, std::string_view text) {
  return {name, std::string(text), nullptr, std::nullopt};
}

MessageArgument Number(std::string_view name, std::uint64_t number) {
  return {name, {}, nullptr, number};
}

// The message is held by shared pointer, so copies of the argument share one unchangeable message.
MessageArgument Nested(std::string_view name, Message message) {
  return {name, {}, std::make_shared<const Message>(std::move(message)), std::nullopt};
}

Message Say(MessageId id, std::vector<MessageArgument> arguments) {
  return {id, std::move(arguments)};
}

// The id is used directly as an index, so kCatalogue must list its entries in the order of
// MessageId.
std::string Format(const Message& message, Language language) {
  return FormatEntry(kCatalogue[static_cast<std::size_t>(message.id)], language, message.arguments);
}

std::optional<std::string> FormatById(std::span<const CatalogueEntry> catalogue,
                                      std::string_view id, Language language,
                                      const std::vector<MessageArgument>& arguments) {
  const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                  [&](const CatalogueEntry& entry) { return entry.id == id; });
  if (found == catalogue.end()) return std::nullopt;
  return FormatEntry(*found, language, arguments);
}

}  // namespace stamp
