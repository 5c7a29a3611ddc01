/*
 * Builds a small folder tree of prompt and game recordings, lists it with list_corpus and checks
 * order, names, voice, language, sex, split and weight of the result. The sources are listed one
 * after another, so the fixed indexes used in the checks follow from the number of files made for
 * each source.
 */
#include "tools/corpus/speech_corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace g7231::tools {
namespace {

namespace fs = std::filesystem;

// Empty files at the given paths below root.
void make_files(const fs::path& root, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    fs::create_directories((root / path).parent_path());
    // The files hold one zero byte each, so differences in the listing can come only from the
    // paths and the source settings.
    std::ofstream(root / path).put('\0');
  }
}

TEST(SpeechCorpus, ListsSourcesInOrderWithVoiceSexAndSplit) {
  const fs::path root = fs::path(::testing::TempDir()) / "speech_corpus_tree";
  // A run that stopped early leaves its tree behind, and its files would be listed as well.
  fs::remove_all(root);
  std::vector<std::string> prompts;
  // Numbers from 10 to 21 have two digits each, so sorting by name is also sorting by number; p2
  // would come after p10.
  for (int i = 0; i < 12; ++i) prompts.push_back("en_US_f_Anna/p" + std::to_string(10 + i) + ".wav");
  prompts.push_back("en_US_f_Anna/silence/1.wav");  // skipped folder
  prompts.push_back("en_US_f_Anna/notes.txt");      // not audio
  make_files(root, prompts);
  make_files(root, {"it_IT_m_Bob/digits/1.wav", "it_IT_m_Bob/a.wav", "odd_name/a.wav"});
  make_files(root, {"game1/en/b.ogg", "game1/en/a.ogg", "game1/sr@latin/c.opus", "game1/loose.ogg"});
  std::vector<std::string> words;
  for (int i = 0; i < 8; ++i) words.push_back("game2/de/w" + std::to_string(i) + ".ogg");
  make_files(root, words);

  const std::string base = root.string() + "/";
  // The fourth value differs between the prompt sources, while the two game sources share 0. The
  // fifth holds out a whole voice, the sixth names a folder to skip, and the last, given once, is
  // the LSP weight. The missing folder must add no recordings and not stop the listing.
  const std::vector<CorpusSource> sources = {
      {"prompts-en", base + "en_US_f_Anna", true, 1, false, "silence"},
      {"prompts-it", base + "it_IT_m_Bob", true, 2, true, "silence"},
      {"prompts-odd", base + "odd_name", true, 3, false, ""},
      {"game1", base + "game1", false, 0, false, ""},
      {"game2", base + "game2", false, 0, false, "", 2.0},
      {"missing", base + "missing", false, 4, false, ""},
  };
  const std::vector<Recording> corpus = list_corpus(sources);
  // Fixes the layout for the indexes below: prompts at 0 to 14, game1 at 15 to 18, game2 at 19 to
  // 26. It must stop the test on failure, or those indexes could run past the end.
  ASSERT_EQ(corpus.size(), 12u + 2u + 1u + 4u + 8u);

  // Prompts: sorted, every tenth file of the collection held out, voice and sex from the folder.
  for (int i = 0; i < 12; ++i) {
    const Recording& r = corpus[static_cast<std::size_t>(i)];
    EXPECT_EQ(r.name, base + "en_US_f_Anna/p" + std::to_string(10 + i) + ".wav");
    EXPECT_EQ(r.split, i % 10 == 0 ? CorpusSplit::held_out_files : CorpusSplit::training) << i;
    EXPECT_EQ(r.package, "prompts-en");
    EXPECT_EQ(r.voice, "Anna");
    EXPECT_EQ(r.language, "en_US");
    EXPECT_EQ(r.sex, Sex::female);
  }
  EXPECT_EQ(corpus[12].name, base + "it_IT_m_Bob/a.wav");
  EXPECT_EQ(corpus[13].name, base + "it_IT_m_Bob/digits/1.wav");
  for (std::size_t i : {12u, 13u}) {
    // Both files are held out, not just the first of ten.
    EXPECT_EQ(corpus[i].split, CorpusSplit::held_out_voice);
    EXPECT_EQ(corpus[i].sex, Sex::male);
    EXPECT_EQ(corpus[i].voice, "Bob");
  }
  // A folder name without a sex field names the voice and language whole.
  EXPECT_EQ(corpus[14].voice, "odd_name");
  EXPECT_EQ(corpus[14].sex, Sex::unknown);
  // It is the first file of its own collection, and counting by tens starts with the first.
  EXPECT_EQ(corpus[14].split, CorpusSplit::held_out_files);

  // Games: one collection across both packages; language from the first folder.
  const char* const game_files[] = {"game1/en/a.ogg", "game1/en/b.ogg", "game1/loose.ogg", "game1/sr@latin/c.opus"};
  // A file directly in the package folder has no language folder and gets "unknown".
  const char* const game_languages[] = {"en", "en", "unknown", "sr@latin"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(corpus[15 + i].name, base + game_files[i]);
    EXPECT_EQ(corpus[15 + i].language, game_languages[i]);
    EXPECT_EQ(corpus[15 + i].voice, std::string("game1/") + game_languages[i]);
    EXPECT_EQ(corpus[15 + i].sex, Sex::unknown);
  }
  for (std::size_t i = 0; i < 12; ++i) {
    // File 10 is the seventh of game2. Had the count started again there, file 4 would be held out
    // instead.
    const bool held_out = i == 0 || i == 10;
    EXPECT_EQ(corpus[15 + i].split == CorpusSplit::held_out_files, held_out) << i;
  }
  EXPECT_EQ(corpus[25].name, base + "game2/de/w6.ogg");
  EXPECT_EQ(corpus[25].package, "game2");
  // Each recording takes its source's LSP weight.
  EXPECT_EQ(corpus[25].lsp_weight, 2.0);
  EXPECT_EQ(corpus[15].lsp_weight, 1.0);
  fs::remove_all(root);
}

}  // namespace
}  // namespace g7231::tools
