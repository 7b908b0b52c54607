// The log file, the library's error text, VELK_OPTIONS, aliases and
// interned strings.
#include "platform/velk.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static FILE *log_file;
static int log_seen_first;
static char last_error[1024] = "Unknown";
static const char *options_text;

static void log_open(const char *first_message) {
  const char *env_path = getenv("VELK_LOGFILE");
  const char *env_flags = getenv("VELK_LOGFILE_FLAGS");
  const char *path = env_path;
  if (!strncmp(first_message, "VELK_LOGFILE=", 13) && !env_path)
    path = first_message + 13;
  if (!path)
    return;
  const char *mode = "w";
  if (path[0] == '>' && path[1] == '>') {
    mode = "a";
    path += 2;
  } else if (path[0] == '>') {
    path += 1;
  }
  if (env_flags)
    mode = env_flags;
  log_file = fopen(path, mode);
  if (!log_file)
    return;
  velk_log("Logfile \"%s\" opened\n", path);
  velk_log("VELK 0.31\n");
}

void velk_log(const char *format, ...) {
  if (!format) {
    velk_log_close();
    return;
  }
  // The text is formatted before anything else, so the set-up message may
  // carry its path as an argument ("VELK_LOGFILE=%s") and a path holding
  // '%' is never read as a format. A message longer than the buffer is
  // formatted again straight into the file below, never cut.
  char text[8192];
  va_list ap, again;
  va_start(ap, format);
  va_copy(again, ap);
  int m = vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (m < 0) {
    text[0] = 0;
    m = 0;
  }
  if (!log_seen_first) {
    log_seen_first = 1;
    log_open(text);
    if (!strncmp(text, "VELK_LOGFILE=", 13)) {
      va_end(again);
      return;
    }
  }
  if ((unsigned char)format[0] == 0x13 || !log_file) {
    va_end(again);
    return;
  }
  int32_t s, u;
  velk_time_now(&s, &u);
  // The file's lock is held across prefix and text: the audio thread logs
  // too, and a message must never be interleaved with another.
  flockfile(log_file);
  fprintf(log_file, "[%d:%02d:%02d.%02d] ", (int)(s / 3600), (int)(s / 60 % 60), (int)(s % 60), (int)(u / 10000));
  if ((size_t)m < sizeof text)
    fwrite(text, 1, (size_t)m, log_file);
  else
    vfprintf(log_file, format, again);
  fflush(log_file);
  funlockfile(log_file);
  va_end(again);
}

void velk_error(const char *text) {
  velk_log("Error: %s\n", text);
  // A copy, not the caller's pointer: callers pass stack buffers.
  snprintf(last_error, sizeof last_error, "%s", text);
}

const char *velk_last_error() { return last_error; }

void velk_log_close() {
  if (log_file)
    fclose(log_file);
  log_file = nullptr;
  log_seen_first = 1;
}

void velk_log_restart() {
  velk_log_close();
  log_seen_first = 0;
}

// ---------------------------------------------------------------- options

void velk_options_reset() { options_text = nullptr; }

// The value text of [name:value], or null when the option is not given.
static const char *option_value(const char *name) {
  if (!options_text) {
    const char *env = getenv("VELK_OPTIONS");
    options_text = env ? env : "";
  }
  char pattern[64];
  snprintf(pattern, sizeof pattern, "[%.60s:", name);
  const char *at = strstr(options_text, pattern);
  return at ? at + strlen(pattern) : nullptr;
}

int velk_option_bool(const char *name, int def) {
  const char *v = option_value(name);
  if (!v)
    return def;
  if (!strncmp(v, "yes]", 4) || !strncmp(v, "on]", 3))
    return 1;
  if (!strncmp(v, "no]", 3) || !strncmp(v, "off]", 4))
    return 0;
  velk_log("unrecognized setting for %s\n", name);
  return def;
}

int velk_option_int(const char *name, int def) {
  const char *v = option_value(name);
  if (!v)
    return def;
  // strtoll, not sscanf: a number past the int range must hold at its end
  // (and so fail any range check) rather than wrap into a plausible value.
  char *end;
  long long value = strtoll(v, &end, 10);
  if (end == v) {
    velk_log("unrecognized setting for %s\n", name);
    return def;
  }
  return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : (int)value;
}

// ---------------------------------------------------------------- aliases

struct alias_entry {
  alias_entry *next;
  const char *name;
  const char *target;
};
static alias_entry *aliases;

int velk_alias(const char *name, const char *target) {
  for (alias_entry *a = aliases; a; a = a->next) {
    if (!strcmp(a->name, name)) {
      velk_log("Second alias for '%s' ('%s') ignored\n", name, target);
      return 0;
    }
  }
  size_t nl = strlen(name) + 1, tl = strlen(target) + 1;
  alias_entry *a = (alias_entry *)malloc(sizeof(alias_entry) + nl + tl);
  if (!a) {
    velk_log("Can't alias %s to %s -- out of memory\n", name, target);
    return 0;
  }
  char *text = (char *)(a + 1);
  memcpy(text, name, nl);
  memcpy(text + nl, target, tl);
  a->name = text;
  a->target = text + nl;
  a->next = aliases;
  aliases = a;
  return 1;
}

const char *velk_resolve_alias(const char *name) {
  for (alias_entry *a = aliases; a; a = a->next)
    if (!strcmp(a->name, name))
      return a->target;
  return name;
}

// ---------------------------------------------------------------- interning

struct intern_entry {
  intern_entry *next;
  char text[1];
};
static intern_entry *interned;

const char *velk_intern(const char *text) {
  intern_entry **link = &interned;
  for (; *link; link = &(*link)->next) {
    int c = strcmp((*link)->text, text);
    if (!c)
      return (*link)->text;
    if (c > 0)
      break;
  }
  size_t len = strlen(text);
  intern_entry *e = (intern_entry *)malloc(sizeof(intern_entry) + len);
  if (!e)
    return nullptr;
  memcpy(e->text, text, len + 1);
  e->next = *link;
  *link = e;
  return e->text;
}
