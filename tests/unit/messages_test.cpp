// The languages of messages: which tag names which, the plural rules, and
// how a message's arguments, nested messages and counts are put in.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"
#include "case_name.h"
#include "messages.h"

namespace {

using stamp::Language;

// The language of the catalogue whose tag this is, when this build has one.
std::optional<Language> CatalogueOf(std::string_view tag) {
  for (const Language language : stamp::CatalogueLanguages()) {
    if (stamp::TagOf(language) == tag) return language;
  }
  return std::nullopt;
}

struct TagCase {
  std::string name;
  std::string tag;
  // The tag of the catalogue that serves it, or "" for none. A catalogue
  // that this build lacks serves nothing, and no other takes its place.
  std::string served;
};

class LanguageOfTagTest : public testing::TestWithParam<TagCase> {};

TEST_P(LanguageOfTagTest, NamesTheLanguageWithACatalogue) {
  const std::optional<Language> expected = CatalogueOf(GetParam().served);
  const std::optional<Language> found = stamp::LanguageOfTag(GetParam().tag);
  EXPECT_EQ(found, expected) << (found ? stamp::TagOf(*found) : "nothing");
}

INSTANTIATE_TEST_SUITE_P(
    Tags, LanguageOfTagTest,
    testing::Values(
        TagCase{"English", "en", "en"}, TagCase{"BritishEnglish", "en-GB", "en"},
        TagCase{"EnglishLocale", "en_US.UTF-8", "en"}, TagCase{"Russian", "ru", "ru"},
        TagCase{"RussianLocale", "ru_RU.UTF-8", "ru"}, TagCase{"RussianOfUkraine", "ru-UA", "ru"},
        TagCase{"ModifierOnly", "ru@euro", "ru"}, TagCase{"Brazilian", "pt-BR", "pt-BR"},
        TagCase{"BrazilianLocaleLowerCase", "pt_br.utf8", "pt-BR"},
        // Every Portuguese reads the Brazilian catalogue rather than none.
        TagCase{"PortugueseOfNoRegion", "pt", "pt-BR"},
        TagCase{"PortugueseOfPortugal", "pt-PT", "pt-BR"},
        TagCase{"PortugueseLocaleOfPortugal", "pt_PT.UTF-8@euro", "pt-BR"},
        TagCase{"PortugueseOfAngola", "pt-AO", "pt-BR"},
        // Chinese: the script decides where it is given, else the region;
        // Taiwan, Hong Kong and Macao write Traditional, the rest
        // Simplified.
        TagCase{"ChineseOfChina", "zh-CN", "zh-CN"},
        TagCase{"ChineseLocale", "zh_CN.GB18030", "zh-CN"}, TagCase{"ChineseAlone", "zh", "zh-CN"},
        TagCase{"ChineseOfSingapore", "zh-SG", "zh-CN"},
        TagCase{"SimplifiedScript", "zh-Hans", "zh-CN"},
        TagCase{"SimplifiedScriptOfHongKong", "zh-Hans-HK", "zh-CN"},
        TagCase{"SimplifiedScriptOfTaiwan", "zh-Hans-TW", "zh-CN"},
        TagCase{"ChineseOfTaiwan", "zh-TW", "zh-TW"},
        TagCase{"TaiwanLocale", "zh_TW.Big5", "zh-TW"},
        TagCase{"ChineseOfHongKong", "zh-HK", "zh-TW"}, TagCase{"ChineseOfMacao", "zh-MO", "zh-TW"},
        TagCase{"TraditionalScript", "zh-Hant", "zh-TW"},
        TagCase{"TraditionalScriptOfChina", "zh-Hant-CN", "zh-TW"},
        TagCase{"TraditionalScriptLowerCase", "zh-hant-tw", "zh-TW"},
        // A language of any region has the catalogue of the language.
        TagCase{"Spanish", "es", "es"}, TagCase{"SpanishOfSpain", "es-ES", "es"},
        TagCase{"LatinAmericanSpanish", "es-419", "es"}, TagCase{"SpanishOfMexico", "es-MX", "es"},
        TagCase{"SpanishLocale", "es_ES.UTF-8", "es"}, TagCase{"GermanLocale", "de_DE.UTF-8", "de"},
        TagCase{"AustrianGerman", "de-AT", "de"}, TagCase{"SwissGermanLocale", "de_CH.UTF-8", "de"},
        TagCase{"French", "fr-FR", "fr"}, TagCase{"CanadianFrench", "fr-CA", "fr"},
        TagCase{"Polish", "pl-PL", "pl"}, TagCase{"Turkish", "tr-TR", "tr"},
        TagCase{"Ukrainian", "uk-UA", "uk"}, TagCase{"UkrainianLocale", "uk_UA.UTF-8", "uk"},
        TagCase{"Japanese", "ja-JP", "ja"}, TagCase{"JapaneseLocale", "ja_JP.eucJP", "ja"},
        TagCase{"Korean", "ko-KR", "ko"},
        // No catalogue: English's own tag is no prefix of others.
        TagCase{"NoSuchLanguage", "xx", ""}, TagCase{"NoSuchLanguageOfARegion", "xx-RU", ""},
        TagCase{"PosixLocale", "C", ""}, TagCase{"PosixName", "POSIX", ""},
        TagCase{"UkraineAsALanguage", "ua", ""}, TagCase{"Empty", "", ""}),
    CaseName<TagCase>);

TEST(CatalogueLanguagesTest, EnglishFirstThenByTagEachFoundByItsTag) {
  const std::vector<Language> languages = stamp::CatalogueLanguages();
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages.front(), Language::kEnglish);
  EXPECT_EQ(stamp::TagOf(Language::kEnglish), "en");
  for (std::size_t index = 0; index < languages.size(); ++index) {
    EXPECT_EQ(stamp::LanguageOfTag(stamp::TagOf(languages[index])), languages[index])
        << stamp::TagOf(languages[index]);
    if (index >= 2) {
      EXPECT_LT(stamp::TagOf(languages[index - 1]), stamp::TagOf(languages[index]));
    }
  }
}

// The plural forms that counts take, by CLDR's cardinal rules
// (https://www.unicode.org/cldr/charts/latest/supplemental/language_plural_rules.html),
// as the form indices of gettext's order: one, few, many, other, with the
// forms a language has. CLDR's "many" of whole millions in es, fr and pt is
// the "other" form of their catalogues, which have two.
struct PluralCase {
  std::string name;
  std::string tag;
  std::size_t forms;
  std::vector<std::pair<std::uint64_t, std::size_t>> formOfCount;
};

class PluralFormTest : public testing::TestWithParam<PluralCase> {};

TEST_P(PluralFormTest, EachCountTakesTheFormOfCldrsRule) {
  const std::optional<Language> language = CatalogueOf(GetParam().tag);
  if (!language) GTEST_SKIP() << "no catalogue of " << GetParam().tag << " in this build";
  EXPECT_EQ(stamp::kCatalogueLanguageList[static_cast<std::size_t>(*language)].pluralForms,
            GetParam().forms);
  for (const auto& [count, form] : GetParam().formOfCount) {
    EXPECT_EQ(stamp::PluralForm(*language, count), form) << count;
  }
}

// one: 1; other: the rest.
const std::vector<std::pair<std::uint64_t, std::size_t>> kOneIsOne = {
    {0, 1}, {1, 0}, {2, 1}, {11, 1}, {21, 1}, {101, 1}, {1000000, 1}};
// one: 0 and 1; other: the rest.
const std::vector<std::pair<std::uint64_t, std::size_t>> kZeroAndOneAreOne = {
    {0, 0}, {1, 0}, {2, 1}, {11, 1}, {21, 1}, {101, 1}, {1000000, 1}};
// one form for every count.
const std::vector<std::pair<std::uint64_t, std::size_t>> kOnlyOther = {{0, 0}, {1, 0},  {2, 0},
                                                                       {5, 0}, {21, 0}, {101, 0}};
// East Slavic: one: 1, 21, 101 (not 11); few: 2-4, 22-24 (not 12-14);
// many: the rest.
const std::vector<std::pair<std::uint64_t, std::size_t>> kEastSlavic = {
    {0, 2},  {1, 0},  {2, 1},  {4, 1},   {5, 2},   {11, 2},  {12, 2},   {14, 2},
    {21, 0}, {22, 1}, {25, 2}, {101, 0}, {111, 2}, {112, 2}, {1001, 0}, {1004, 1}};

INSTANTIATE_TEST_SUITE_P(
    Counts, PluralFormTest,
    testing::Values(
        PluralCase{"English", "en", 2, kOneIsOne}, PluralCase{"German", "de", 2, kOneIsOne},
        PluralCase{"Spanish", "es", 2, kOneIsOne}, PluralCase{"Turkish", "tr", 2, kOneIsOne},
        PluralCase{"French", "fr", 2, kZeroAndOneAreOne},
        PluralCase{"BrazilianPortuguese", "pt-BR", 2, kZeroAndOneAreOne},
        PluralCase{"Russian", "ru", 3, kEastSlavic}, PluralCase{"Ukrainian", "uk", 3, kEastSlavic},
        // Polish: one is 1 alone; few: 2-4, 22-24 (not 12-14); many: the
        // rest, 0, 21 and 101 among them.
        PluralCase{"Polish",
                   "pl",
                   3,
                   {{0, 2},
                    {1, 0},
                    {2, 1},
                    {4, 1},
                    {5, 2},
                    {12, 2},
                    {21, 2},
                    {22, 1},
                    {25, 2},
                    {101, 2},
                    {112, 2},
                    {1002, 1}}},
        PluralCase{"Japanese", "ja", 1, kOnlyOther}, PluralCase{"Korean", "ko", 1, kOnlyOther},
        PluralCase{"SimplifiedChinese", "zh-CN", 1, kOnlyOther},
        PluralCase{"TraditionalChinese", "zh-TW", 1, kOnlyOther}),
    CaseName<PluralCase>);

TEST(FormatTest, PutsInTextsNumbersAndNestedMessages) {
  using stamp::MessageId;
  const stamp::Message message = stamp::Say(
      MessageId::kFileProblemFix,
      {stamp::Text("file", "C:\\Игры\\{file}.exe"),
       stamp::Nested("problem", stamp::Say(MessageId::kPartImage, {stamp::Number("number", 3)})),
       stamp::Nested("fix", stamp::Say(MessageId::kFixLauncher))});
  // A value that holds braces is shown as it is, not read as an argument.
  EXPECT_EQ(stamp::Format(message, Language::kEnglish),
            "C:\\Игры\\{file}.exe: image 3; build or download the launcher again");
}

TEST(FormatTest, TheCountChoosesTheEnglishPluralForm) {
  using stamp::MessageId;
  auto tooLong = [](std::uint64_t count) {
    return stamp::Format(stamp::Say(MessageId::kSettingTooLong,
                                    {stamp::Number("count", count), stamp::Number("room", 63)}),
                         Language::kEnglish);
  };
  EXPECT_EQ(tooLong(64), "is 64 characters long; its slot holds 63");
  EXPECT_EQ(tooLong(1), "is 1 character long; its slot holds 63");
}

TEST(FormatTest, RefusalsKeepTheirMessageAndSayItInEnglish) {
  try {
    stamp::Refuse(stamp::Say(stamp::MessageId::kGivenTwice, {stamp::Text("flag", "--maker")}));
    FAIL() << "Refuse returned";
  } catch (const stamp::Refusal& refusal) {
    EXPECT_STREQ(refusal.what(), "--maker is given twice; give it once");
    EXPECT_EQ(refusal.message().id, stamp::MessageId::kGivenTwice);
  }
}

TEST(FormatByIdTest, FindsTextsByTheirIdAndNothingElse) {
  EXPECT_EQ(stamp::FormatById(stamp::kCatalogue, "given-twice", Language::kEnglish,
                              {stamp::Text("flag", "--icon")}),
            "--icon is given twice; give it once");
  EXPECT_EQ(stamp::FormatById(stamp::kCatalogue, "no-such-id", Language::kEnglish, {}),
            std::nullopt);
}

}  // namespace
