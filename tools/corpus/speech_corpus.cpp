#include "tools/corpus/speech_corpus.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>

#include "pcm/pcm_recording.h"

extern char** environ;

namespace g7231::tools {
namespace {

namespace fs = std::filesystem;

const char* const sox_output_args[] = {"-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-L", "-t", "raw"};

bool has_audio_extension(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".ogg" || extension == ".opus" || extension == ".wav";
}

// Language, sex and speaker from a voice folder name <language>_<region>_<f|m>_<speaker>;
// a name of another form is taken whole as language and voice, of unknown sex.
void describe_voice_folder(const std::string& folder, Recording& recording) {
  recording.language = folder;
  recording.voice = folder;
  recording.sex = Sex::unknown;
  const std::size_t region_at = folder.find('_');
  const std::size_t sex_at = region_at == std::string::npos ? region_at : folder.find('_', region_at + 1);
  if (sex_at == std::string::npos || sex_at + 3 >= folder.size() || folder[sex_at + 2] != '_') return;
  const char sex = folder[sex_at + 1];
  if (sex != 'f' && sex != 'm') return;
  recording.language = folder.substr(0, sex_at);
  recording.voice = folder.substr(sex_at + 3);
  recording.sex = sex == 'f' ? Sex::female : Sex::male;
}

// The audio files below source.root, outside its skipped folder, in bytewise order of the full path.
std::vector<std::string> list_source_files(const CorpusSource& source) {
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator it(source.root, error);
  if (error) {
    std::cerr << "corpus: cannot read " << source.root << ": " << error.message() << '\n';
    return files;
  }
  for (; it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    if (entry.is_directory() && !source.skipped_folder.empty() &&
        entry.path() == fs::path(source.root) / source.skipped_folder) {
      it.disable_recursion_pending();
    } else if (entry.is_regular_file() && has_audio_extension(entry.path())) {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// FNV-1a over the bytes of text.
std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Cache file of a source: named after a hash of its path, size and modification
// time (so a changed source is converted again) and its readable file name.
std::string cache_path(const std::string& cache_dir, const std::string& source) {
  std::error_code error;
  const auto size = fs::file_size(source, error);
  const auto stamp = fs::last_write_time(source, error).time_since_epoch().count();
  const std::string key = source + '\n' + std::to_string(size) + '\n' + std::to_string(stamp);
  char hash_text[17];
  std::snprintf(hash_text, sizeof hash_text, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
  std::string stem = fs::path(source).stem().string();
  for (char& c : stem) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) c = '_';
  }
  return cache_dir + "/" + hash_text + "-" + stem + ".raw";
}

// Starts argv[0] (searched in PATH) with the given standard input and output
// descriptors (-1 keeps the parent's); its standard error goes to /dev/null when
// quiet. Returns the child's id, or -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& args, int in_fd, int out_fd, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? pid : -1;
}

bool exited_cleanly(pid_t pid) {
  if (pid < 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// sox arguments reading input (a path, or "-" with input_type for a pipe) and
// writing raw 8 kHz 16-bit mono to output. -R fixes the dither's random numbers
// so that a conversion is repeatable.
std::vector<std::string> sox_args(const std::string& input, const char* input_type, const std::string& output) {
  std::vector<std::string> args = {"sox", "-R", "-V1"};
  if (input_type != nullptr) {
    args.push_back("-t");
    args.push_back(input_type);
  }
  args.push_back(input);
  args.insert(args.end(), std::begin(sox_output_args), std::end(sox_output_args));
  args.push_back(output);
  return args;
}

// Converts source into output; true on success.
bool convert(const std::string& source, const std::string& output) {
  if (fs::path(source).extension() != ".opus") {
    return exited_cleanly(spawn(sox_args(source, nullptr, output), -1, -1, false));
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);
  const std::vector<std::string> decoder = {"opusdec",     "--quiet",     "--rate", "8000",
                                            "--no-dither", "--force-wav", source,   "-"};
  // opusdec warns that it cannot seek on a pipe; the exit status tells failures.
  const pid_t decoder_pid = spawn(decoder, -1, pipe_fds[1], true);
  close(pipe_fds[1]);
  const pid_t sox_pid = spawn(sox_args("-", "wav", output), pipe_fds[0], -1, false);
  close(pipe_fds[0]);
  const bool decoded = exited_cleanly(decoder_pid);
  const bool resampled = exited_cleanly(sox_pid);
  return decoded && resampled;
}

// The cached conversion of source, made first when missing. Returns false when
// the conversion fails.
bool load_converted(const std::string& cache_dir, const std::string& source, std::vector<double>& samples) {
  const std::string cached = cache_path(cache_dir, source);
  std::error_code error;
  if (!fs::exists(cached, error)) {
    // Convert to a temporary name first so that an interrupted run leaves no
    // truncated file behind under the final name.
    const std::string partial = cached + ".part";
    if (!convert(source, partial)) {
      fs::remove(partial, error);
      return false;
    }
    fs::rename(partial, cached, error);
    if (error) return false;
  }
  return read_pcm_file(cached, samples);
}

}  // namespace

const std::vector<CorpusSource>& corpus_sources() {
  constexpr double word_lsp_weight = 2.0;
  static const std::vector<CorpusSource> sources = {
      {"asterisk-core-sounds-en-wav", "/usr/share/asterisk/sounds/en_US_f_Allison", true, 1, false, "silence"},
      {"asterisk-core-sounds-es-wav", "/usr/share/asterisk/sounds/es_MX_f_Allison", true, 2, false, "silence"},
      {"asterisk-core-sounds-fr-wav", "/usr/share/asterisk/sounds/fr_CA_f_June", true, 3, true, "silence"},
      {"asterisk-core-sounds-it-wav", "/usr/share/asterisk/sounds/it_IT_m_Carlo", true, 4, false, "silence"},
      {"asterisk-core-sounds-ru-wav", "/usr/share/asterisk/sounds/ru_RU_f_IvrvoiceRU", true, 5, false, "silence"},
      {"klettres-data", "/usr/share/klettres", false, 0, false, "", word_lsp_weight},
      {"ktuberling-data", "/usr/share/ktuberling/sounds", false, 0, false, "", word_lsp_weight},
  };
  return sources;
}

std::vector<Recording> list_corpus(const std::vector<CorpusSource>& sources) {
  std::map<int, std::size_t> collection_files;
  std::vector<Recording> recordings;
  for (const CorpusSource& source : sources) {
    for (const std::string& path : list_source_files(source)) {
      Recording recording;
      recording.name = path;
      recording.package = source.package;
      recording.lsp_weight = source.lsp_weight;
      if (source.voice_folder) {
        describe_voice_folder(fs::path(source.root).filename().string(), recording);
      } else {
        const fs::path below = fs::path(path).lexically_relative(source.root);
        recording.language = below.has_parent_path() ? below.begin()->string() : "unknown";
        recording.voice = source.package + "/" + recording.language;
        recording.sex = Sex::unknown;
      }
      const std::size_t position = collection_files[source.collection]++;
      if (source.held_out_voice) {
        recording.split = CorpusSplit::held_out_voice;
      } else {
        recording.split = position % validation_stride == 0 ? CorpusSplit::held_out_files : CorpusSplit::training;
      }
      recordings.push_back(std::move(recording));
    }
  }
  return recordings;
}

std::vector<Recording> load_corpus(const std::string& cache_dir, CorpusPart part) {
  std::error_code error;
  fs::create_directories(cache_dir, error);
  if (error) {
    std::cerr << "corpus: cannot create " << cache_dir << ": " << error.message() << '\n';
    return {};
  }
  std::vector<Recording> recordings;
  for (Recording& recording : list_corpus(corpus_sources())) {
    const bool held_out = recording.split != CorpusSplit::training;
    if (held_out != (part == CorpusPart::validation)) continue;
    if (!load_converted(cache_dir, recording.name, recording.samples)) {
      std::cerr << "corpus: cannot convert " << recording.name << '\n';
      continue;
    }
    recordings.push_back(std::move(recording));
  }
  return recordings;
}

}  // namespace g7231::tools
