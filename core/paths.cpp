// Search folders, paths, numbered backups, folder creation and renaming.
#include "core/paths.h"

#include "core/mem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static const int FOLDERS_MAX = 2;
static const size_t COPY_BLOCK = 65536;
static const int BACKUP_NUMBERS = 9999;

static char *folders[FOLDERS_MAX + 1];
static int folder_count;
static int folders_built;
static int user_folder_present;

// ---------------------------------------------------------------- folders

char *local_appdata_folder() {
  // Relative values of XDG_DATA_HOME are to be ignored, as for every XDG
  // variable.
  const char *xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/')
    return strdup(xdg);
  const char *home = getenv("HOME");
  if (!home || !home[0])
    return nullptr;
  size_t n = strlen(home) + sizeof "/.local/share";
  char *path = (char *)malloc(n);
  if (path)
    snprintf(path, n, "%s/.local/share", home);
  return path;
}

char *program_folder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || (size_t)n >= sizeof buf)
    return nullptr;
  buf[n] = 0;
  char *slash = strrchr(buf, '/');
  if (!slash)
    return nullptr;
  *slash = 0;
  return strdup(buf);
}

static void folders_add(char *folder) {
  if (folder)
    folders[folder_count++] = folder;
}

static void folders_build() {
  if (folders_built)
    return;
  folders_built = 1;
  char *appdata = local_appdata_folder();
  char *user = appdata ? path_join(appdata, "/Torvale/") : nullptr;
  free(appdata);
  user_folder_present = user != nullptr;
  folders_add(user);
  // An empty QZ_HOME counts as unset: joined with "/" it would make the
  // root of the file system the game-data folder, and the file index would
  // then walk every file there is.
  const char *home = getenv("QZ_HOME");
  if (home && home[0]) {
    folders_add(path_join(home, "/"));
  } else {
    char *exe = program_folder();
    if (exe)
      folders_add(path_join(exe, "/"));
    free(exe);
  }
  folders[folder_count] = nullptr;
}

const char *search_folder(int index) {
  folders_build();
  return index >= 0 && index < folder_count ? folders[index] : nullptr;
}

int search_folder_count() {
  folders_build();
  return folder_count;
}

const char *search_user_folder() {
  folders_build();
  return user_folder_present ? folders[0] : nullptr;
}

void search_folders_free() {
  for (int i = 0; i < folder_count; i++) {
    mem_free(folders[i]);
    folders[i] = nullptr;
  }
  folder_count = 0;
  folders_built = 0;
  user_folder_present = 0;
}

int search_name_is_safe(const char *rest) {
  if (!rest[0] || rest[0] == '/' || rest[0] == '\\')
    return 0;
  // Both separators count: joining turns "\" into "/".
  const char *part = rest;
  for (const char *p = rest;; p++) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.')
        return 0;
      if (*p == 0)
        return 1;
      part = p + 1;
    }
  }
}

int search_folder_path(int index, const char *rest, char *out, size_t size) {
  const char *folder = search_folder(index);
  if (!folder || !search_name_is_safe(rest))
    return 0;
  size_t a = strlen(folder), b = strlen(rest);
  if (a + b > SEARCH_PATH_MAX || a + b >= size)
    return 0;
  memcpy(out, folder, a);
  memcpy(out + a, rest, b + 1);
  return 1;
}

// ---------------------------------------------------------------- paths

char *path_join(const char *first, const char *second) {
  if (!first)
    return nullptr;
  size_t a = strlen(first), b = strlen(second);
  char *out = (char *)mem_alloc(a + b + 1);
  if (!out)
    return nullptr;
  char *w = out;
  for (int part = 0; part < 2; part++)
    for (const char *r = part ? second : first; *r; r++) {
      char c = *r == '\\' ? '/' : *r;
      if (c == '/' && w > out && w[-1] == '/')
        continue;
      *w++ = c;
    }
  *w = 0;
  return out;
}

int file_mode_writes(const char *mode) { return !strchr(mode, 'r') || strchr(mode, '+'); }

// ---------------------------------------------------------------- files

FILE *fopen_suffixed(const char *path, const char *mode, const char *suffix) {
  char buf[SUFFIXED_PATH_MAX];
  size_t a = strlen(path), b = strlen(suffix);
  if (a + b >= sizeof buf)
    return nullptr;
  memcpy(buf, path, a);
  memcpy(buf + a, suffix, b + 1);
  return fopen(buf, mode);
}

FILE *fopen_regular(const char *path, const char *suffix) {
  char name[SUFFIXED_PATH_MAX];
  if (suffix[0]) {
    size_t a = strlen(path), b = strlen(suffix);
    if (a + b >= sizeof name)
      return nullptr;
    memcpy(name, path, a);
    memcpy(name + a, suffix, b + 1);
    path = name;
  }
  // The open itself does not wait, so a pipe is refused before anything
  // blocks; the descriptor turns blocking again for ordinary reads.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat st;
  FILE *f = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    f = fdopen(fd, "rb");
  if (!f)
    close(fd);
  return f;
}

static int file_exists(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f)
    return 0;
  fclose(f);
  return 1;
}

// Copies the existing file at path to its first free numbered backup.
static int backup_make(const char *path) {
  char name[BACKUP_PATH_MAX + 16];
  int n = 1;
  for (; n <= BACKUP_NUMBERS; n++) {
    snprintf(name, sizeof name, "%s.~%d~", path, n);
    if (!file_exists(name))
      break;
  }
  if (n > BACKUP_NUMBERS)
    return 0;
  FILE *src = fopen(path, "rb");
  if (!src)
    return 0;
  FILE *dst = fopen(name, "wb");
  int ok = dst && file_copy_contents(dst, src);
  if (dst && fclose(dst))
    ok = 0;
  fclose(src);
  return ok;
}

FILE *fopen_backup(const char *path, const char *mode) {
  if (mode[0] != '~')
    return fopen(path, mode);
  // No backup name fits a longer path, and saving without one could lose
  // the old file.
  if (strlen(path) > BACKUP_PATH_MAX)
    return nullptr;
  if (file_exists(path) && !backup_make(path))
    return nullptr;
  return fopen(path, mode + 1);
}

int file_copy_contents(FILE *dst, FILE *src) {
  static char block[COPY_BLOCK];
  for (;;) {
    size_t n = fread(block, 1, sizeof block, src);
    if (n && fwrite(block, 1, n, dst) != n)
      return 0;
    if (n < sizeof block)
      return feof(src) && !ferror(src);
  }
}

void make_parent_dirs(const char *path) {
  size_t n = strlen(path);
  char *buf = (char *)mem_alloc(n + 1);
  if (!buf)
    return;
  memcpy(buf, path, n + 1);
  for (size_t i = 1; i < n; i++) {
    if (buf[i] != '/' || buf[i - 1] == '/')
      continue;
    buf[i] = 0;
    mkdir(buf, 0777);
    buf[i] = '/';
  }
  mem_free(buf);
}

// Resolves a rename name: "@" names live in the user folder only.
static int rename_path(const char *name, char *out, size_t size) {
  if (name[0] != '@') {
    size_t n = strlen(name);
    if (n > SEARCH_PATH_MAX || n >= size)
      return 0;
    memcpy(out, name, n + 1);
    return 1;
  }
  return search_user_folder() && search_folder_path(0, name + 1, out, size);
}

int file_rename(const char *old_name, const char *new_name) {
  char from[SEARCH_PATH_MAX + 1], to[SEARCH_PATH_MAX + 1];
  if (!rename_path(old_name, from, sizeof from) || !rename_path(new_name, to, sizeof to))
    return 0;
  // rename(2) replaces the target atomically: removing it first would lose
  // it whenever the move then fails.
  return rename(from, to) == 0;
}

int file_remove(const char *name) {
  char path[SEARCH_PATH_MAX + 1];
  if (!name || (name[0] == '@' && !search_name_is_safe(name + 1)) || !rename_path(name, path, sizeof path))
    return 0;
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && remove(path) == 0;
}

int open_home_folder() {
  const char *user = search_user_folder();
  if (!user)
    return 0;
  size_t n = strlen(user);
  if (n < SUFFIXED_PATH_MAX)
    make_parent_dirs(user);
  char *folder = (char *)mem_alloc(n + 1);
  if (!folder)
    return 0;
  memcpy(folder, user, n + 1);
  while (n > 1 && folder[n - 1] == '/')
    folder[--n] = 0;
  char program[] = "xdg-open";
  char *argv[] = {program, folder, nullptr};
  // A close-on-exec pipe tells whether the browser really started; the
  // middle child exits at once so no zombie is left and nothing waits on
  // the browser.
  int fds[2];
  int started = 0;
  if (pipe2(fds, O_CLOEXEC) == 0) {
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      pid_t grandchild = fork();
      if (grandchild == 0) {
        execvp(argv[0], argv);
        int err = errno;
        ssize_t written = write(fds[1], &err, sizeof err);
        (void)written;
        _exit(127);
      }
      _exit(grandchild > 0 ? 0 : 1);
    }
    close(fds[1]);
    if (child > 0) {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      int err;
      ssize_t got;
      while ((got = read(fds[0], &err, sizeof err)) < 0 && errno == EINTR) {
      }
      started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
    }
    close(fds[0]);
  }
  mem_free(folder);
  return started;
}
