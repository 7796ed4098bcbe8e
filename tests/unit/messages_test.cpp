// The languages of messages: which tag names which, the plural rules, and
// how a message's arguments, nested messages and counts are put in.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "case_name.h"
#include "messages.h"

namespace {

using stamp::Language;

struct TagCase {
  std::string name;
  std::string tag;
  std::optional<Language> language;
};

class LanguageOfTagTest : public testing::TestWithParam<TagCase> {};

TEST_P(LanguageOfTagTest, NamesTheLanguageWithACatalogue) {
  EXPECT_EQ(stamp::LanguageOfTag(GetParam().tag), GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, LanguageOfTagTest,
    testing::Values(TagCase{"English", "en", Language::kEnglish},
                    TagCase{"BritishEnglish", "en-GB", Language::kEnglish},
                    TagCase{"Russian", "ru", Language::kRussian},
                    TagCase{"RussianLocale", "ru_RU.UTF-8", Language::kRussian},
                    TagCase{"RussianOfUkraine", "ru-UA", Language::kRussian},
                    TagCase{"Brazilian", "pt-BR", Language::kBrazilianPortuguese},
                    TagCase{"BrazilianLocaleLowerCase", "pt_br.utf8",
                            Language::kBrazilianPortuguese},
                    TagCase{"PortugueseOfNoRegion", "pt", Language::kBrazilianPortuguese},
                    TagCase{"PortugueseOfPortugal", "pt-PT", std::nullopt},
                    TagCase{"ChineseOfChina", "zh-CN", Language::kSimplifiedChinese},
                    TagCase{"ChineseLocale", "zh_CN.GB18030", Language::kSimplifiedChinese},
                    TagCase{"SimplifiedScript", "zh-Hans-HK", Language::kSimplifiedChinese},
                    TagCase{"ChineseOfSingapore", "zh-SG", Language::kSimplifiedChinese},
                    TagCase{"TraditionalScript", "zh-Hant", std::nullopt},
                    TagCase{"ChineseOfTaiwan", "zh-TW", std::nullopt},
                    TagCase{"German", "de_DE.UTF-8", std::nullopt},
                    TagCase{"PosixLocale", "C", std::nullopt}, TagCase{"Empty", "", std::nullopt},
                    TagCase{"ModifierOnly", "ru@euro", Language::kRussian}),
    CaseName<TagCase>);

TEST(TagOfTest, GivesTheTagThatNamesTheLanguageAgain) {
  for (const Language language : {Language::kEnglish, Language::kRussian,
                                  Language::kBrazilianPortuguese, Language::kSimplifiedChinese}) {
    EXPECT_EQ(stamp::LanguageOfTag(stamp::TagOf(language)), language) << stamp::TagOf(language);
  }
}

struct PluralCase {
  std::string name;
  Language language;
  std::vector<std::uint64_t> counts;
  std::size_t form;
};

class PluralFormTest : public testing::TestWithParam<PluralCase> {};

TEST_P(PluralFormTest, ChoosesTheLanguagesOwnForm) {
  for (const std::uint64_t count : GetParam().counts) {
    EXPECT_EQ(stamp::PluralForm(GetParam().language, count), GetParam().form) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PluralFormTest,
    testing::Values(
        PluralCase{"EnglishOne", Language::kEnglish, {1}, 0},
        PluralCase{"EnglishOther", Language::kEnglish, {0, 2, 11, 21, 64}, 1},
        // Russian: 1, 21, 101 take one form; 2-4, 22-24 another; the rest,
        // the teens among them, a third.
        PluralCase{"RussianOne", Language::kRussian, {1, 21, 61, 101, 1001}, 0},
        PluralCase{"RussianFew", Language::kRussian, {2, 3, 4, 22, 63, 64, 104}, 1},
        PluralCase{"RussianMany", Language::kRussian, {0, 5, 11, 12, 14, 19, 20, 65, 111, 112}, 2},
        PluralCase{"PortugueseOne", Language::kBrazilianPortuguese, {0, 1}, 0},
        PluralCase{"PortugueseOther", Language::kBrazilianPortuguese, {2, 61, 1000}, 1},
        PluralCase{"ChineseAlwaysOne", Language::kSimplifiedChinese, {0, 1, 2, 64}, 0}),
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
