// Replays every file of a corpus folder through a harness, for the normal
// builds: what the fuzzer once found must keep passing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Each argument names a file or a folder of inputs. main passes every file to replay_file, which
// reads it whole and calls the harness once, all in one process, so a harness that aborts ends the
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Weak, so its address is null when the harness defines no initializer; main tests that before
// calling.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

// Returns 1 for an input run and 0 for one that would not open, so main's sum counts only replayed
// inputs.
static int replay_file(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "can't open %s\n", path.c_str());
    return 0;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  int files = 0;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      fprintf(stderr, "no corpus at %s\n", argv[i]);
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      files += replay_file(argv[i]);
      continue;
    }
    DIR *d = opendir(argv[i]);
    std::vector<std::string> names;
    // Skipping leading dots also drops "." and "..".
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.')
        names.push_back(std::string(argv[i]) + "/" + e->d_name);
    closedir(d);
    for (const std::string &p : names)
      files += replay_file(p);
  }
  printf("replayed %d inputs\n", files);
  // Zero inputs replayed counts as failure, so an empty corpus cannot pass.
  return files > 0 ? 0 : 1;
}
