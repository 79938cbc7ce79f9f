/*
 * Turns the two nibbles of each content entry into a line of words. The wanted language picks one
 * of two vocabularies, and each vocabulary pairs a table of genres with its own words for "other"
 * and "undefined". The lines are made of views into constant text and are built twice: once to add
 * up their sizes, once to append them to the result.
 */
#include "si/epg/genre.h"

#include "si/epg/epg_locale.h"

namespace zvmp::si {
namespace {

// Counts UTF-16 units, not bytes.
constexpr size_t kLongestGenreText = 1024;
/// The level-2 value that every genre has for what fits none of its kinds.
constexpr uint8_t kOtherKind = 15;

// Views, so that a line is put together without measuring its words.
struct Genre {
  // A missing name or kind is a view with a null data pointer, which is how LineOf tells it from a
  // given word. Leave it out or write {}; an empty literal would count as given.
  std::u16string_view name;
  // The place in the array is the level-2 value, 0 to 14. The value 15 has no place here and must
  // not be used as an index.
  std::u16string_view kinds[kOtherKind];
};

// The place of a row is its level-1 value, so rows can't be reordered or left out. There are
// twelve, for 0 to 11; a higher value counts as unlisted.
constexpr Genre kEnglishGenres[] = {
    {u"Undefined", {}},
    {u"Movie/Drama",
     {u"general", u"detective/thriller", u"adventure/western/war", u"science fiction/fantasy/horror", u"comedy",
      u"soap/melodrama/folkloric", u"romance", u"serious/classical/religious/historical movie/drama",
      u"adult movie/drama"}},
    {u"News/Current affairs",
     {u"general", u"news/weather report", u"news magazine", u"documentary", u"discussion/interview/debate"}},
    {u"Show/Game show", {u"general", u"game show/quiz/contest", u"variety show", u"talk show"}},
    {u"Sports",
     {u"general", u"special events", u"sports magazines", u"football/soccer", u"tennis/squash", u"team sports",
      u"athletics", u"motor sport", u"water sport", u"winter sports", u"equestrian", u"martial sports"}},
    {u"Children's/Youth programmes",
     {u"general", u"pre-school children's programmes", u"entertainment programmes for 6 to14",
      u"entertainment programmes for 10 to 16", u"informational/educational/school programmes",
      u"cartoons/puppets"}},
    {u"Music/Ballet/Dance",
     {u"general", u"rock/pop", u"serious music/classical music", u"folk/traditional music", u"jazz",
      u"musical/opera", u"ballet"}},
    {u"Arts/Culture",
     {u"without music, general", u"performing arts", u"fine arts", u"religion", u"popular culture/traditional arts",
      u"literature", u"film/cinema", u"experimental film/video", u"broadcasting/press", u"new media",
      u"arts/culture magazines", u"fashion"}},
    {u"Social/Political issues/Economics",
     {u"general", u"magazines/reports/documentary", u"economics/social advisory", u"remarkable people"}},
    {u"Education/Science/Factual topics",
     {u"general", u"nature/animals/environment", u"technology/natural sciences", u"medicine/physiology/psychology",
      u"foreign countries/expeditions", u"social/spiritual sciences", u"further education", u"languages"}},
    {u"Leisure hobbies",
     {u"general", u"tourism/travel", u"handicraft", u"motoring", u"fitness and health", u"cooking",
      u"advertisement/shopping", u"gardening"}},
    {u"Special characteristics",
     {u"original language", u"black and white", u"unpublished", u"live broadcast", u"plano-stereoscopic"}},
};

// Rows go by level-1 value here too. The empty rows 12 and 13 only hold their places, so that the
// last one stays at 14; that row has kinds but no name.
constexpr Genre kJapaneseGenres[] = {
    {u"ニュース／報道",
     {u"定時・総合", u"天気", u"特集・ドキュメント", u"政治・国会", u"経済・市況", u"海外・国際", u"解説",
      u"討論・会談", u"報道特番", u"ローカル・地域", u"交通"}},
    {u"スポーツ",
     {u"スポーツニュース", u"野球", u"サッカー", u"ゴルフ", u"その他の球技", u"相撲・格闘技",
      u"オリンピック・国際大会", u"マラソン・陸上・水泳", u"モータースポーツ", u"マリン・ウィンタースポーツ",
      u"競馬・公営競技"}},
    {u"情報／ワイドショー",
     {u"芸能・ワイドショー", u"ファッション", u"暮らし・住まい", u"健康・医療", u"ショッピング・通販",
      u"グルメ・料理", u"イベント", u"番組紹介・お知らせ"}},
    {u"ドラマ", {u"国内ドラマ", u"海外ドラマ", u"時代劇"}},
    {u"音楽",
     {u"国内ロック・ポップス", u"海外ロック・ポップス", u"クラシック・オペラ", u"ジャズ・フュージョン",
      u"歌謡曲・演歌", u"ライブ・コンサート", u"ランキング・リクエスト", u"カラオケ・のど自慢", u"民謡・邦楽",
      u"童謡・キッズ", u"民族音楽・ワールドミュージック"}},
    {u"バラエティ",
     {u"クイズ", u"ゲーム", u"トークバラエティ", u"お笑い・コメディ", u"音楽バラエティ", u"旅バラエティ",
      u"料理バラエティ"}},
    {u"映画", {u"洋画", u"邦画", u"アニメ"}},
    {u"アニメ／特撮", {u"国内アニメ", u"海外アニメ"}},
    {u"ドキュメンタリー／教養",
     {u"社会・時事", u"歴史・紀行", u"自然・動物・環境", u"宇宙・科学・医学", u"カルチャー・伝統文化",
      u"文学・文芸", u"スポーツ", u"ドキュメンタリー全般", u"インタビュー・討論"}},
    {u"劇場／公演", {u"現代劇・新劇", u"ミュージカル", u"ダンス・バレエ", u"落語・演芸", u"歌舞伎・古典"}},
    {u"趣味／教育",
     {u"旅・釣り・アウトドア", u"園芸・ペット・手芸", u"音楽・美術・工芸", u"囲碁・将棋", u"麻雀・パチンコ",
      u"車・オートバイ", u"コンピュータ・ＴＶゲーム", u"会話・語学", u"幼児・小学生", u"中学生・高校生",
      u"大学生・受験", u"生涯教育・資格", u"教育問題"}},
    {u"福祉", {u"高齢者", u"障害者", u"社会福祉", u"ボランティア", u"手話", u"文字（字幕）", u"音声解説"}},
    {},
    {},
    {{},
     {u"BS/地上デジタル放送用番組付属情報", u"広帯域CSデジタル放送用拡張", u"衛星デジタル音声放送用拡張",
      u"サーバー型番組付属情報", u"IP放送用番組付属情報"}},
};

struct Vocabulary {
  std::span<const Genre> genres;
  std::u16string_view other_kind;
  std::u16string_view undefined;

  /// "genre(kind)" and a line break.
  struct Line {
    std::u16string_view genre;
    std::u16string_view kind;

    // The 3 stands for both brackets and the line break: "Sports" and "athletics" make 6 + 9 + 3 =
    // 18. It must match what AppendTo writes.
    size_t Size() const { return genre.size() + kind.size() + 3; }
    void AppendTo(std::u16string& text) const {
      text += genre;
      text += u'(';
      text += kind;
      text += u")\n";
    }
  };

  // Finds the words for one entry and never fails: whatever the vocabulary lacks becomes its
  // undefined word. In English, 1 and 4 give "Movie/Drama(comedy)", 1 and 15 "Movie/Drama(user
  // defined)", and 1 and 9, a kind without a word, "Movie/Drama(Undefined)".
  Line LineOf(const dvb::Content& content) const {
    static constexpr Genre kUnlisted = {};
    const Genre& genre =
        content.content_nibble_level_1 < genres.size() ? genres[content.content_nibble_level_1] : kUnlisted;
    const auto given = [](std::u16string_view word) { return word.data() != nullptr; };
    // A row counts as listed with a name or a first kind. So 14 and 15 in Japanese still give the
    // word for "other" behind an undefined genre, while 12 and 15 give the undefined word twice,
    // because row 12 is empty.
    const bool listed = given(genre.name) || given(genre.kinds[0]);
    const std::u16string_view kind =
        content.content_nibble_level_2 < kOtherKind ? genre.kinds[content.content_nibble_level_2] : other_kind;
    return {given(genre.name) ? genre.name : undefined, listed && given(kind) ? kind : undefined};
  }
};

constexpr Vocabulary kInEnglish = {kEnglishGenres, u"user defined", u"Undefined"};
constexpr Vocabulary kInJapanese = {kJapaneseGenres, u"その他", u"未定義"};

}  // namespace

// Japanese gets its own vocabulary and every other language the English one; the result is marked
// with the language that was asked for. No entries give an empty result.
LangString GenreText(std::span<const dvb::Content> contents, const LanguageCode& language) {
  if (contents.empty()) return {};
  const Vocabulary& vocabulary = IsSameLanguage(language, kJapanese) ? kInJapanese : kInEnglish;
  size_t size = 0;
  for (const dvb::Content& content : contents) size += vocabulary.LineOf(content).Size();
  std::u16string text;
  text.reserve(std::min(size, kLongestGenreText));
  for (const dvb::Content& content : contents) vocabulary.LineOf(content).AppendTo(text);
  // The cut goes by length alone, so a text above the limit may end in the middle of a line and
  // without its line break.
  text.resize(std::min(text.size(), kLongestGenreText));
  return {std::move(text), language};
}

}  // namespace zvmp::si
