#include "messages.h"

#include <algorithm>
#include <array>

#include "ascii_text.h"

#include "unicode_text.h"

namespace stamp {
namespace {

static_assert(kCatalogueLanguageList[0].tag == "en", "English is the first language");
static_assert(kCatalogueLanguages <= 256, "a language's index fits Language");

const MessageArgument* Find(const std::vector<MessageArgument>& arguments, std::string_view name) {
  const auto found =
      std::find_if(arguments.begin(), arguments.end(),
                   [&](const MessageArgument& argument) { return argument.name == name; });
  return found == arguments.end() ? nullptr : &*found;
}

std::string Shown(const MessageArgument& argument, Language language) {
  if (argument.message) return Format(*argument.message, language);
  if (argument.number) return std::to_string(*argument.number);
  return argument.alreadyShown ? argument.text : Printable(argument.text);
}

// Puts the arguments into a catalogue text; a name without an argument is
// left as it stands, which the catalogue check keeps from happening.
std::string Substitute(std::string_view text, const std::vector<MessageArgument>& arguments,
                       Language language) {
  std::string out;
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(text.substr(0, open));
    const MessageArgument* argument = Find(arguments, text.substr(open + 1, close - open - 1));
    if (argument != nullptr) {
      out += Shown(*argument, language);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

std::string FormatEntry(const CatalogueEntry& entry, Language language,
                        const std::vector<MessageArgument>& arguments) {
  const auto& forms = entry.forms[static_cast<std::size_t>(language)];
  std::size_t form = 0;
  if (forms[1] != nullptr) {
    const MessageArgument* count = Find(arguments, "count");
    form = count && count->number ? PluralForm(language, *count->number) : 0;
    if (forms[form] == nullptr) form = 0;
  }
  return Substitute(forms[form], arguments, language);
}

// The catalogue whose tag is this one, which is in lower case.
std::optional<Language> CatalogueOfTag(std::string_view lowerTag) {
  for (std::size_t index = 0; index < kCatalogueLanguages; ++index) {
    const std::string_view tag = kCatalogueLanguageList[index].tag;
    if (SameIgnoringAsciiCase(tag, lowerTag)) {
      return static_cast<Language>(index);
    }
  }
  return std::nullopt;
}

// A tag's language, script (4 letters) and region (2 letters or 3 digits),
// in lower case; each empty when not given.
struct TagParts {
  std::string_view language;
  std::string_view script;
  std::string_view region;
};

TagParts PartsOf(std::string_view tag) {
  TagParts parts;
  std::size_t field = 0;
  while (!tag.empty()) {
    const std::size_t end = std::min(tag.find('-'), tag.size());
    const std::string_view part = tag.substr(0, end);
    tag.remove_prefix(std::min(end + 1, tag.size()));
    const bool letters =
        std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
    const bool digits =
        std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (field == 0) {
      parts.language = part;
      field = 1;
    } else if (field == 1 && part.size() == 4 && letters) {
      parts.script = part;
      field = 2;
    } else if (field <= 2 && ((part.size() == 2 && letters) || (part.size() == 3 && digits))) {
      parts.region = part;
      break;
    } else {
      break;
    }
  }
  return parts;
}

// Which catalogue serves a tag that names none exactly: the first rule that
// matches it decides, even when its target has no catalogue in this build.
// A rule names the language, and the script or regions it needs (none:
// any); the script of a tag comes before its region.
struct TagRule {
  std::string_view language;
  std::string_view script;
  std::array<std::string_view, 3> regions;
  std::string_view target;

  constexpr bool Matches(const TagParts& parts) const {
    if (parts.language != language) return false;
    if (!script.empty()) return parts.script == script;
    if (regions[0].empty()) return true;
    return parts.script.empty() && !parts.region.empty() &&
           std::find(regions.begin(), regions.end(), parts.region) != regions.end();
  }
};

// Traditional Chinese as written in Taiwan, Hong Kong and Macao, and for
// the Traditional script wherever it is; every other Chinese, Simplified.
// Portuguese of any region reads the Brazilian catalogue rather than none.
constexpr TagRule kTagRules[] = {
    {"zh", "hant", {}, "zh-tw"},
    {"zh", "hans", {}, "zh-cn"},
    {"zh", "", {"tw", "hk", "mo"}, "zh-tw"},
    {"zh", "", {}, "zh-cn"},
    {"pt", "", {}, "pt-br"},
};

}  // namespace

std::vector<Language> CatalogueLanguages() {
  std::vector<Language> languages;
  for (std::size_t index = 0; index < kCatalogueLanguages; ++index) {
    languages.push_back(static_cast<Language>(index));
  }
  return languages;
}

std::optional<Language> LanguageOfTag(std::string_view tag) {
  // "pt_BR.UTF-8@euro" and "pt-BR" alike: the language, script and region,
  // without the encoding or modifier.
  tag = tag.substr(0, tag.find_first_of(".@"));
  std::string lower = AsciiLowered(tag);
  std::replace(lower.begin(), lower.end(), '_', '-');
  const std::optional<Language> exact = CatalogueOfTag(lower);
  if (exact) return exact;
  const TagParts parts = PartsOf(lower);
  for (const TagRule& rule : kTagRules) {
    if (rule.Matches(parts)) return CatalogueOfTag(rule.target);
  }
  // A language of any region or script, such as de-AT or es-419, has the
  // catalogue of the language alone.
  return CatalogueOfTag(parts.language);
}

std::string_view TagOf(Language language) {
  const auto index = static_cast<std::size_t>(language);
  return kCatalogueLanguageList[index < kCatalogueLanguages ? index : 0].tag;
}

std::size_t PluralForm(Language language, std::uint64_t count) {
  return CataloguePluralForm(static_cast<std::size_t>(language), count);
}

std::string LanguageTags(std::string_view separator) {
  std::string tags;
  for (const Language language : CatalogueLanguages()) {
    if (!tags.empty()) tags += separator;
    tags += TagOf(language);
  }
  return tags;
}

MessageArgument Text(std::string_view name, std::string_view text) {
  return {name, std::string(text), nullptr, std::nullopt, false};
}

MessageArgument ShownText(std::string_view name, std::string_view text) {
  return {name, std::string(text), nullptr, std::nullopt, true};
}

MessageArgument Number(std::string_view name, std::uint64_t number) {
  return {name, {}, nullptr, number, false};
}

MessageArgument Nested(std::string_view name, Message message) {
  return {name, {}, std::make_shared<const Message>(std::move(message)), std::nullopt, false};
}

Message Say(MessageId id, std::vector<MessageArgument> arguments) {
  return {id, std::move(arguments)};
}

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
