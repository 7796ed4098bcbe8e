// Writes the reader's unit-test command lines as the fuzzer's seed corpus,
// one file a case, in the fuzzer's input form: a code-page byte, then the
// command line.
#include <cstdio>
#include <string>

#include "reader_cases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seed_corpus FOLDER\n");
    return 2;
  }
  for (const ReaderCase& c : ReaderCases()) {
    const std::string path = std::string(argv[1]) + "/" + c.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    const char codePage = c.codePage == stand_in::CodePage::kShiftJis ? 1 : 0;
    std::fwrite(&codePage, 1, 1, file);
    std::fwrite(c.commandLine.data(), 1, c.commandLine.size(), file);
    std::fclose(file);
  }
  return 0;
}
