// The sorted index of loose files and ".dpk" archive members.
#include "core/file_index.h"

#include "core/loading.h"
#include "core/mem.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/stream.h"
#include "platform/velk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

// A header line holds at most 1,022 characters and its line feed.
static const int DPK_LINE_MAX = 1023;

static growable_array index_entries;
static int index_built;
static const char **index_names;

// ---------------------------------------------------------------- order

// "A"-"Z" fold to "a"-"z"; bytes compare as signed, so 128 to 255 sort
// before ASCII and before the end of a name.
static signed char name_fold(char c) { return (signed char)(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

static int name_compare(const char *a, const char *b) {
  for (;; a++, b++) {
    signed char x = name_fold(*a), y = name_fold(*b);
    if (x != y)
      return x < y ? -1 : 1;
    if (!x)
      return 0;
  }
}

int file_index_compare(const file_index_entry *a, const file_index_entry *b) {
  int c = name_compare(a->name, b->name);
  if (c)
    return c;
  return (a->priority > b->priority) - (a->priority < b->priority);
}

static void sift_down(file_index_entry *e, int root, int count) {
  for (;;) {
    int child = root * 2 + 1;
    if (child >= count)
      return;
    if (child + 1 < count && file_index_compare(&e[child], &e[child + 1]) < 0)
      child++;
    if (file_index_compare(&e[root], &e[child]) >= 0)
      return;
    file_index_entry t = e[root];
    e[root] = e[child];
    e[child] = t;
    root = child;
  }
}

void file_index_sort(file_index_entry *entries, int count) {
  for (int i = count / 2 - 1; i >= 0; i--)
    sift_down(entries, i, count);
  for (int end = count - 1; end > 0; end--) {
    file_index_entry t = entries[0];
    entries[0] = entries[end];
    entries[end] = t;
    sift_down(entries, 0, end);
  }
}

static file_index_entry *entries() { return (file_index_entry *)index_entries.data; }

// ---------------------------------------------------------------- walk

// The folders on the way down from the search folder, by identity, so that
// a link back up is not followed round in a loop.
struct dir_chain {
  dev_t dev;
  ino_t ino;
  const dir_chain *up;
  int depth;  // 0 for the folder the walk started in
};

// One walk: the real path of the folder it lists (null when that cannot be
// had: then no linked folder is walked) and whether a quit ended it.
struct dir_walk {
  char *root;
  int quit;
  int linked;  // folders entered through a link so far
};

// Links inside the folder can still fan out (two links to one folder in
// every folder doubles the walk at each level): past this many folders
// entered through links, no further link is followed.
static const int LINKED_FOLDERS_MAX = 1024;

// 1 when the linked folder at path lies inside the walk's folder. A link
// to "/" or to a home folder would otherwise list a whole disk.
static int link_stays_inside(const dir_walk *walk, const char *path) {
  if (!walk->root)
    return 0;
  char *target = realpath(path, nullptr);
  if (!target)
    return 0;
  size_t n = strlen(walk->root);
  int inside = strncmp(target, walk->root, n) == 0 && (target[n] == '/' || (n == 1 && walk->root[0] == '/'));
  free(target);
  return inside;
}

static void scan_dir(const char *folder, int prefix_length, int32_t priority, const dir_chain *up, dir_walk *walk) {
  if (loading_busy_tick() || startup_quit_signalled())
    walk->quit = 1;
  if (walk->quit || (up && up->depth + 1 > FILE_INDEX_MAX_DEPTH))
    return;
  DIR *dir = opendir(folder);
  if (!dir)
    return;
  struct stat self;
  if (fstat(dirfd(dir), &self)) {
    closedir(dir);
    return;
  }
  for (const dir_chain *c = up; c; c = c->up)
    if (c->dev == self.st_dev && c->ino == self.st_ino) {
      closedir(dir);
      return;
    }
  dir_chain here = {self.st_dev, self.st_ino, up, up ? up->depth + 1 : 0};
  size_t folder_length = strlen(folder);
  while (folder_length > 0 && folder[folder_length - 1] == '/')
    folder_length--;
  while (struct dirent *de = readdir(dir)) {
    if (walk->quit)
      break;
    if (!strcmp(de->d_name, ".") || !strcmp(de->d_name, ".."))
      continue;
    size_t n = strlen(de->d_name);
    char *path = (char *)mem_alloc(folder_length + n + 2);
    if (!path)
      break;
    memcpy(path, folder, folder_length);
    path[folder_length] = '/';
    memcpy(path + folder_length + 1, de->d_name, n + 1);
    struct stat st, link;
    if (lstat(path, &link) || stat(path, &st) || (size_t)prefix_length > folder_length + 1 + n) {
      mem_free(path);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!S_ISLNK(link.st_mode))
        scan_dir(path, prefix_length, priority, &here, walk);
      else if (walk->linked < LINKED_FOLDERS_MAX && link_stays_inside(walk, path)) {
        walk->linked++;
        scan_dir(path, prefix_length, priority, &here, walk);
      }
      mem_free(path);
      continue;
    }
    // Only regular files: opening a pipe or a device would block or never
    // end.
    if (!S_ISREG(st.st_mode)) {
      mem_free(path);
      continue;
    }
    file_index_entry e = {path, path, path + prefix_length, 0, (int64_t)st.st_size, priority};
    if (!arr_append(&index_entries, &e))
      mem_free(path);
  }
  closedir(dir);
}

void file_index_scan_dir(const char *folder, int prefix_length, int32_t priority) {
  dir_walk walk = {realpath(folder, nullptr), 0, 0};
  scan_dir(folder, prefix_length, priority, nullptr, &walk);
  free(walk.root);
}

// ---------------------------------------------------------------- archives

static void members_free(growable_array *members, int32_t from) {
  dpk_member *m = (dpk_member *)members->data;
  for (int32_t i = from; i < members->count; i++)
    mem_free(m[i].name);
  members->count = from;
}

// One header line with its line feed; its length, or 0 for the end of the
// data, an over-long line, or a line without a line feed.
static int dpk_line(stream *s, char *line) {
  int n = 0;
  while (n < DPK_LINE_MAX) {
    int c = stream_getc(s);
    if (c < 0)
      break;
    line[n++] = (char)c;
    if (c == '\n')
      return n;
  }
  return 0;
}

// Copies the member name with each run of "/" made one; null when empty.
static char *dpk_name_copy(const char *text) {
  size_t n = strlen(text);
  if (!n)
    return nullptr;
  char *name = (char *)mem_alloc(n + 1);
  if (!name)
    return nullptr;
  char *w = name;
  for (const char *r = text; *r; r++)
    if (*r != '/' || w == name || w[-1] != '/')
      *w++ = *r;
  *w = 0;
  return name;
}

int dpk_parse_header(stream *s, int64_t archive_size, growable_array *members) {
  int32_t first = members->count;
  char line[DPK_LINE_MAX + 1];
  int64_t header_length = 0;
  for (;;) {
    int n = dpk_line(s, line);
    if (!n || memchr(line, 0, (size_t)n))
      break;
    header_length += n;
    line[n - 1] = 0;
    if (!strcmp(line, "-")) {
      dpk_member *m = (dpk_member *)members->data;
      int64_t offset = header_length;
      int32_t i = first;
      // A member that runs past the archive's end would be read from
      // whatever follows: the whole archive is refused.
      for (; i < members->count; i++) {
        if (m[i].size > archive_size - offset)
          break;
        m[i].offset = offset;
        offset += m[i].size;
      }
      if (i == members->count)
        return 1;
      break;
    }
    char *end;
    errno = 0;
    long long size = strtoll(line, &end, 10);
    if (end == line || errno == ERANGE || size < 0 || !*end)
      break;
    dpk_member m = {dpk_name_copy(end + 1), 0, (int64_t)size};
    if (!m.name)
      break;
    if (!arr_append(members, &m)) {
      mem_free(m.name);
      break;
    }
  }
  members_free(members, first);
  return 0;
}

void dpk_read_header(const char *archive_path, int32_t priority) {
  loading_busy_tick();
  FILE *f = fopen(archive_path, "rb");
  if (!f)
    return;
  struct stat st;
  stream *s = fstat(fileno(f), &st) == 0 ? stream_open_file(f) : nullptr;
  if (!s) {
    fclose(f);
    return;
  }
  growable_array members;
  int ok = arr_init(&members, (int32_t)sizeof(dpk_member)) && dpk_parse_header(s, (int64_t)st.st_size, &members);
  stream_close(s);
  int32_t before = index_entries.count;
  dpk_member *m = (dpk_member *)members.data;
  int32_t i = 0;
  for (; ok && i < members.count; i++) {
    file_index_entry e = {m[i].name, archive_path, m[i].name, m[i].offset, m[i].size, priority};
    if (!arr_append(&index_entries, &e))
      break;
  }
  if (ok && i < members.count) {
    // Out of memory part way: the archive contributes nothing.
    index_entries.count = before;
    members_free(&members, 0);
  }
  arr_free(&members);
}

// ---------------------------------------------------------------- index

static int is_archive_name(const char *name) {
  size_t n = strlen(name);
  return n > 4 && name_compare(name + n - 4, ".dpk") == 0;
}

const char **file_index_build() {
  if (index_built)
    return index_names;
  index_built = 1;
  if (!arr_init(&index_entries, (int32_t)sizeof(file_index_entry)))
    index_entries.elem_size = (int32_t)sizeof(file_index_entry);
  velk_log("Listing directories\n");
  int folders = search_folder_count();
  for (int i = 0; i < folders; i++) {
    const char *folder = search_folder(i);
    file_index_scan_dir(folder, (int)strlen(folder), i);
  }
  file_index_sort(entries(), index_entries.count);
  velk_log("Listing archives\n");
  int32_t walked = index_entries.count;
  int32_t rank = folders;
  for (int32_t i = 0; i < walked; i++)
    if (is_archive_name(entries()[i].name))
      dpk_read_header(entries()[i].holding, rank++);
  file_index_sort(entries(), index_entries.count);
  velk_log("Creating file list\n");
  size_t bytes;
  if (!mem_size_mul((size_t)index_entries.count + 1, sizeof(char *), &bytes))
    return nullptr;
  index_names = (const char **)mem_alloc(bytes);
  if (!index_names)
    return nullptr;
  int32_t kept = 0;
  for (int32_t i = 0; i < index_entries.count; i++) {
    const char *name = entries()[i].name;
    if (!kept || name_compare(name, index_names[kept - 1]))
      index_names[kept++] = name;
  }
  index_names[kept] = nullptr;
  velk_log("File index complete\n");
  return index_names;
}

int file_index_built() { return index_built; }

int file_index_count() { return index_entries.count; }

const file_index_entry *file_index_entry_at(int position) { return &entries()[position]; }

int file_index_find(const char *name) {
  int lo = 0, hi = index_entries.count;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (name_compare(entries()[mid].name, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < index_entries.count && !name_compare(entries()[lo].name, name) ? lo : -1;
}

int file_index_has(const char *name) { return file_index_find(name) >= 0; }

int file_index_describe(int position, char *buffer, int size) {
  if (!index_built || position < 0 || position >= index_entries.count || size <= 0)
    return 0;
  const file_index_entry *e = &entries()[position];
  snprintf(buffer, (size_t)size, "%s -> %s", e->name, e->holding);
  return 1;
}

void file_index_free() {
  for (int32_t i = 0; i < index_entries.count; i++)
    mem_free(entries()[i].owned);
  arr_free(&index_entries);
  mem_free(index_names);
  index_names = nullptr;
  index_built = 0;
}
