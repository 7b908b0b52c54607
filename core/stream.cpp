// Streams over files, archive members and memory, gzip decoding, "@" name
// resolution, the pattern reader and whole-file reads.
#include "core/stream.h"

#include "core/file_index.h"
#include "core/mem.h"
#include "core/paths.h"
#include "platform/velk.h"

#include <cctype>
#include <cstring>

// file_to_string reads in one block; a file that fills it is refused.
static const size_t WHOLE_FILE_BLOCK = 16777216;

enum {
  GZ_FHCRC = 2,
  GZ_FEXTRA = 4,
  GZ_FNAME = 8,
  GZ_FCOMMENT = 16,
  GZ_RESERVED = 0xe0,
};

// ---------------------------------------------------------------- back end

static void stream_init_plain(stream *s, FILE *file) {
  s->file = file;
  s->memory = nullptr;
  s->memory_size = 0;
  s->memory_cursor = 0;
  s->member_offset = 0;
  s->limit = STREAM_NO_LIMIT;
  s->position = 0;
  s->pushback = -1;
  s->gzip = 0;
  s->damaged = 0;
}

static void stream_init_memory(stream *s, const void *data, size_t size) {
  stream_init_plain(s, nullptr);
  s->memory = (const uint8_t *)data;
  s->memory_size = (int64_t)size;
  s->limit = (int64_t)size;
}

// Raw bytes of the holding file or memory block, from where the last read
// ended.
static size_t source_read(stream *s, void *buffer, size_t count) {
  if (s->file)
    return fread(buffer, 1, count, s->file);
  int64_t left = s->memory_size - s->memory_cursor;
  if (left <= 0)
    return 0;
  if ((uint64_t)left < count)
    count = (size_t)left;
  memcpy(buffer, s->memory + s->memory_cursor, count);
  s->memory_cursor += (int64_t)count;
  return count;
}

// ---------------------------------------------------------------- gzip

int gzip_parse_header(const uint8_t *block, size_t length, size_t *header_length) {
  if (length < 4 || block[0] != 0x1f || block[1] != 0x8b || block[2] != 8)
    return 0;
  int flags = block[3];
  if (flags & GZ_RESERVED)
    return 0;
  // Modification time, extra flags and operating system.
  size_t p = 4 + 6;
  if (p > length) {
    if (flags & GZ_FEXTRA)
      return 0;
    p = length;
  }
  if (flags & GZ_FEXTRA) {
    if (length - p < 2)
      return 0;
    size_t extra = block[p] | (size_t)block[p + 1] << 8;
    p += 2;
    if (length - p < extra)
      return 0;
    p += extra;
  }
  for (int field = GZ_FNAME; field <= GZ_FCOMMENT; field <<= 1) {
    if (!(flags & field))
      continue;
    while (p < length && block[p])
      p++;
    if (p == length) {
      // A name or comment that fills the block ends the header there.
      if (flags & GZ_FHCRC)
        return 0;
      *header_length = p;
      return 1;
    }
    p++;
  }
  if (flags & GZ_FHCRC) {
    if (length - p < 2)
      return 0;
    p += 2;  // the header CRC is not checked
  }
  *header_length = p;
  return 1;
}

// Refills an empty decompressor input from the compressed data left;
// 0 when none is left.
static size_t gz_refill(stream *s) {
  int64_t left = s->gz_budget - s->gz_read;
  size_t want = left < STREAM_GZIP_INPUT ? (size_t)(left > 0 ? left : 0) : STREAM_GZIP_INPUT;
  size_t got = want ? source_read(s, s->gz_input, want) : 0;
  s->gz_read += (int64_t)got;
  s->gz.next_in = s->gz_input;
  s->gz.avail_in = (uInt)got;
  return got;
}

static uint32_t read_le32(const uint8_t *p) {
  return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// At the end of the deflate data: the member's trailer must hold the CRC-32
// of the decompressed bytes and their count modulo 2^32. A cut trailer
// cannot vouch for the data either.
static void gz_check_trailer(stream *s) {
  uint8_t trailer[8];
  size_t have = 0;
  while (have < sizeof trailer && (s->gz.avail_in > 0 || gz_refill(s) > 0)) {
    size_t n = sizeof trailer - have < s->gz.avail_in ? sizeof trailer - have : s->gz.avail_in;
    memcpy(trailer + have, s->gz.next_in, n);
    have += n;
    s->gz.next_in += n;
    s->gz.avail_in -= (uInt)n;
  }
  if (have == sizeof trailer && read_le32(trailer) == s->gz_crc &&
      read_le32(trailer + 4) == (uint32_t)s->gz.total_out)
    return;
  s->damaged = 1;
  velk_log("Compressed file %s is damaged: its CRC-32 or length does not match\n", s->gz_name);
}

// Runs the decompressor until its output has no room left or it stops.
static void gz_fill(stream *s) {
  while (s->gz.avail_out > 0) {
    if (s->gz.avail_in == 0)
      gz_refill(s);
    uint8_t *out = s->gz.next_out;
    int r = inflate(&s->gz, Z_NO_FLUSH);
    s->gz_crc = (uint32_t)crc32(s->gz_crc, out, (uInt)(s->gz.next_out - out));
    // Stream end, corrupt data, or no progress once the input has run out:
    // in every case the data ends here.
    if (r != Z_OK) {
      s->gz_ended = 1;
      if (r == Z_STREAM_END)
        gz_check_trailer(s);
      return;
    }
  }
}

static void gz_window_reset(stream *s) {
  s->gz.next_out = s->gz_window;
  s->gz.avail_out = STREAM_GZIP_WINDOW;
  s->gz_next = s->gz_window;
}

// Delivers up to count decompressed bytes; fewer only at the end.
static size_t gz_read(stream *s, uint8_t *buffer, size_t count) {
  size_t done = 0;
  for (;;) {
    size_t ready = (size_t)(s->gz.next_out - s->gz_next);
    if (ready >= count - done)
      break;
    memcpy(buffer + done, s->gz_next, ready);
    done += ready;
    s->gz_next += ready;
    if (s->gz_ended)
      return done;
    size_t wanted = count - done;
    if (wanted >= (size_t)STREAM_GZIP_WINDOW) {
      // Large reads decompress straight into the caller's buffer; the
      // window stays empty.
      uInt room = wanted > 0x40000000u ? 0x40000000u : (uInt)wanted;
      s->gz.next_out = buffer + done;
      s->gz.avail_out = room;
      gz_fill(s);
      done += room - s->gz.avail_out;
      gz_window_reset(s);
    } else {
      if (s->gz.avail_out == 0)
        gz_window_reset(s);
      gz_fill(s);
    }
    if (s->damaged) {
      // Damaged data delivers nothing more, not even what this read has
      // already taken: the read that reaches the trailer answers the error.
      s->gz_next = s->gz.next_out;
      return 0;
    }
  }
  size_t rest = count - done;
  memcpy(buffer + done, s->gz_next, rest);
  s->gz_next += rest;
  return count;
}

// Starts decompression at the data's current start; the limit holds the
// compressed size. 0 when the header is bad or zlib cannot start.
static int stream_gzip_begin(stream *s) {
  s->gz_budget = s->limit;
  s->limit = STREAM_NO_LIMIT;
  s->gz_read = 0;
  s->gz_ended = 0;
  s->gz_crc = (uint32_t)crc32(0, nullptr, 0);
  memset(&s->gz, 0, sizeof s->gz);
  gz_window_reset(s);
  size_t want = s->gz_budget < STREAM_GZIP_INPUT ? (size_t)(s->gz_budget > 0 ? s->gz_budget : 0) : STREAM_GZIP_INPUT;
  size_t got = want ? source_read(s, s->gz_input, want) : 0;
  s->gz_read = (int64_t)got;
  size_t header = 0;
  if (!got || !gzip_parse_header(s->gz_input, got, &header))
    return 0;
  s->gz.next_in = s->gz_input + header;
  s->gz.avail_in = (uInt)(got - header);
  return inflateInit2(&s->gz, -15) == Z_OK;
}

// ---------------------------------------------------------------- reading

static int stream_read_byte(stream *s) {
  if (s->gzip) {
    uint8_t b;
    if (s->gz_next < s->gz.next_out)
      b = *s->gz_next++;
    else if (gz_read(s, &b, 1) != 1)
      return -1;
    s->position++;
    return b;
  }
  if (s->position >= s->limit)
    return -1;
  int c;
  if (s->file)
    c = getc_unlocked(s->file);
  else
    c = s->memory_cursor < s->memory_size ? s->memory[s->memory_cursor++] : -1;
  if (c < 0)
    return -1;
  s->position++;
  return c;
}

int stream_getc(stream *s) {
  int c = s->pushback;
  if (c >= 0) {
    s->pushback = -1;
    return c;
  }
  return stream_read_byte(s);
}

int stream_peekc(stream *s) {
  if (s->pushback < 0)
    s->pushback = stream_read_byte(s);
  return s->pushback;
}

size_t stream_read(stream *s, void *buffer, size_t count) {
  uint8_t *out = (uint8_t *)buffer;
  size_t done = 0;
  if (!count)
    return 0;
  if (s->pushback >= 0) {
    out[done++] = (uint8_t)s->pushback;
    s->pushback = -1;
  }
  int64_t room = s->limit - s->position;
  size_t want = count - done;
  if (room <= 0)
    want = 0;
  else if ((uint64_t)room < want)
    want = (size_t)room;
  size_t got = 0;
  if (want)
    got = s->gzip ? gz_read(s, out + done, want) : source_read(s, out + done, want);
  s->position += (int64_t)got;
  return done + got;
}

char *stream_read_line(stream *s, char *buffer, int size) {
  if (size <= 0)
    return nullptr;
  if (size == 1) {
    // Room for the terminator alone: an empty text, and no byte taken.
    buffer[0] = 0;
    return nullptr;
  }
  int n = 0;
  while (n < size - 1) {
    int c = stream_getc(s);
    if (c < 0)
      break;
    buffer[n++] = (char)c;
    if (c == '\n')
      break;
  }
  buffer[n] = 0;
  return n ? buffer : nullptr;
}

int64_t stream_tell(stream *s) { return s->position - (s->pushback >= 0); }

int stream_damaged(stream *s) { return s->damaged; }

int stream_seek(stream *s, int64_t offset) {
  if (s->gzip || offset < 0 || offset >= s->limit)
    return 0;
  if (s->file) {
    if (fseeko(s->file, (off_t)(s->member_offset + offset), SEEK_SET))
      return 0;
  } else {
    s->memory_cursor = s->member_offset + offset;
  }
  s->pushback = -1;
  s->position = offset;
  return 1;
}

int stream_can_seek(const stream *s) { return s && !s->gzip; }

// ---------------------------------------------------------------- patterns

// A field width of 0 or none: no limit in practice.
static const int SCAN_NO_WIDTH = 1000000;
// Exponent digits beyond this cannot change a finite result.
static const int SCAN_EXPONENT_CAP = 100000;

static int scan_is_space(int c) { return c >= 0 && isspace(c); }

// The next input byte, left pushed back; -1 at the end.
static int scan_peek(stream *s) {
  if (s->pushback < 0)
    s->pushback = stream_read_byte(s);
  return s->pushback;
}

static void scan_take(stream *s) { s->pushback = -1; }

static void scan_skip_space(stream *s) {
  while (scan_is_space(scan_peek(s)))
    scan_take(s);
}

// 1 when the next byte is ch (consumed); a mismatch stays pushed back.
static int scan_literal(stream *s, int ch) {
  if (scan_peek(s) != ch)
    return 0;
  scan_take(s);
  return 1;
}

static int scan_digit(int c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  return 99;
}

// An optional sign within the width; 1 for "-".
static int scan_sign(stream *s, int *width) {
  int c = scan_peek(s);
  if (*width <= 0 || (c != '+' && c != '-'))
    return 0;
  scan_take(s);
  (*width)--;
  return c == '-';
}

// Integer conversions; base 0 takes the base from a "0x" or "0" prefix.
// Digits accumulate in 64 bits; a 32-bit target keeps the low half, so
// "%d" wraps in 32 bits. 0 when no digit was read.
static int scan_integer(stream *s, int base, int width, int64_t *value) {
  int negative = scan_sign(s, &width);
  int digits = 0;
  int c = scan_peek(s);
  if (base == 0) {
    base = 10;
    if (c == '0' && width > 0) {
      scan_take(s);
      width--;
      digits = 1;
      base = 8;
      c = scan_peek(s);
      if ((c == 'x' || c == 'X') && width > 0) {
        scan_take(s);
        width--;
        base = 16;
        c = scan_peek(s);
      }
    }
  }
  uint64_t acc = 0;
  while (width > 0 && c >= 0 && scan_digit(c) < base) {
    acc = acc * (uint64_t)base + (uint64_t)scan_digit(c);
    scan_take(s);
    width--;
    digits++;
    c = scan_peek(s);
  }
  if (!digits)
    return 0;
  *value = (int64_t)(negative ? 0u - acc : acc);
  return 1;
}

// 10^e in extended precision from the binary powers of ten.
static long double scan_power_of_ten(int e) {
  static const long double powers[] = {1e2048L, 1e1024L, 1e512L, 1e256L, 1e128L, 1e64L,
                                       1e32L,   1e16L,   1e8L,   1e4L,   1e2L,   1e1L};
  long double scale = 1.0L;
  for (; e >= 4096; e -= 4096)
    scale *= 1e4096L;
  for (int bit = 0; bit < 12; bit++)
    if (e & (2048 >> bit))
      scale *= powers[bit];
  return scale;
}

// Decimal floating conversion: sign, digits with one point, exponent.
// 0 when neither a digit nor a point was read.
static int scan_float(stream *s, int width, long double *value) {
  int negative = scan_sign(s, &width);
  long double mantissa = 0.0L;
  int exponent = 0, digits = 0, point = 0;
  while (width > 0) {
    int c = scan_peek(s);
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10.0L + (long double)(c - '0');
      exponent -= point;
      digits++;
    } else if (c == '.' && !point) {
      point = 1;
    } else {
      break;
    }
    scan_take(s);
    width--;
  }
  if (!digits && !point)
    return 0;
  int c = scan_peek(s);
  if (width > 0 && (c == 'e' || c == 'E')) {
    scan_take(s);
    width--;
    int exp_negative = scan_sign(s, &width);
    int e = 0;
    while (width > 0 && (c = scan_peek(s)) >= '0' && c <= '9') {
      if (e < SCAN_EXPONENT_CAP)
        e = e * 10 + (c - '0');
      scan_take(s);
      width--;
    }
    exponent += exp_negative ? -e : e;
  }
  long double v = 0.0L;
  if (mantissa != 0.0L) {
    long double scale = scan_power_of_ten(exponent < 0 ? -exponent : exponent);
    v = exponent < 0 ? mantissa / scale : mantissa * scale;
  }
  *value = negative ? -v : v;
  return 1;
}

// Reads the scan set after "[" into set; returns the pattern after "]".
static const unsigned char *scan_set_parse(const unsigned char *p, bool set[256]) {
  int negate = 0;
  if (*p == '^') {
    negate = 1;
    p++;
  }
  bool in[256] = {};
  if (*p == ']') {
    in[(unsigned char)']'] = true;
    p++;
  }
  while (*p && *p != ']') {
    if (p[1] == '-' && p[2] && p[2] != ']') {
      for (int c = p[0]; c <= p[2]; c++)
        in[c] = true;
      p += 3;
    } else {
      in[*p++] = true;
    }
  }
  if (*p == ']')
    p++;
  for (int c = 0; c < 256; c++)
    set[c] = in[c] != (bool)negate;
  return p;
}

// Stores an integer conversion at target, the low bits kept: 16-bit with
// "h" (8-bit with "hh"), 64-bit with "l", "ll", "L" or "q" (long and long
// long are both 64-bit here, as the compiler's format check takes them),
// else 32-bit.
static void scan_store_integer(void *target, int halves, int wide, int64_t value) {
  uint64_t bits = (uint64_t)value;
  if (halves >= 2) {
    int8_t v = (int8_t)(uint8_t)bits;
    memcpy(target, &v, sizeof v);
  } else if (halves) {
    int16_t v = (int16_t)(uint16_t)bits;
    memcpy(target, &v, sizeof v);
  } else if (wide) {
    memcpy(target, &value, sizeof value);
  } else {
    int32_t v = (int32_t)(uint32_t)bits;
    memcpy(target, &v, sizeof v);
  }
}

static_assert(sizeof(long) == 8 && sizeof(long long) == 8, "\"%ld\" and \"%lld\" fill 64-bit targets");

int stream_scan(stream *s, const char *pattern, va_list args) {
  const unsigned char *p = (const unsigned char *)pattern;
  int count = 0;
  int64_t start = stream_tell(s);
  while (*p) {
    if (isspace(*p)) {
      scan_skip_space(s);
      p++;
      continue;
    }
    if (*p != '%') {
      if (!scan_literal(s, *p))
        return -1;
      p++;
      continue;
    }
    p++;
    int suppress = 0, width = 0, half = 0, longs = 0, extended = 0;
    for (;; p++) {
      if (*p == '*')
        suppress = 1;
      else if (*p >= '0' && *p <= '9')
        width = width < SCAN_NO_WIDTH ? width * 10 + (*p - '0') : SCAN_NO_WIDTH;
      else if (*p == 'h')
        half++;
      else if (*p == 'l')
        longs++;
      else if (*p == 'L' || *p == 'q')
        extended = 1;
      else
        break;
    }
    int conv = *p;
    if (!conv || !strchr("%dioxXfsc[n", conv))
      return count;
    p++;
    int given_width = width;
    if (width <= 0 || width > SCAN_NO_WIDTH)
      width = SCAN_NO_WIDTH;
    if (conv == '%') {
      if (!scan_literal(s, '%'))
        return -1;
      continue;
    }
    if (conv != 'c' && conv != '[' && conv != 'n') {
      scan_skip_space(s);
      if (scan_peek(s) < 0)
        return count ? count : -1;
    }
    switch (conv) {
    case 'd':
    case 'i':
    case 'o':
    case 'x':
    case 'X': {
      int base = conv == 'd' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
      int64_t value;
      if (!scan_integer(s, base, width, &value))
        return count;
      if (suppress)
        break;
      scan_store_integer(va_arg(args, void *), half, longs || extended, value);
      count++;
      break;
    }
    case 'f': {
      long double value;
      if (!scan_float(s, width, &value))
        return count;
      if (suppress)
        break;
      if (extended || longs >= 2)
        *va_arg(args, long double *) = value;
      else if (longs == 1)
        *va_arg(args, double *) = (double)value;
      else
        *va_arg(args, float *) = (float)value;
      count++;
      break;
    }
    case 's': {
      char *out = suppress ? nullptr : va_arg(args, char *);
      int n = 0;
      for (int c; n < width && (c = scan_peek(s)) >= 0 && !isspace(c); n++) {
        if (out)
          out[n] = (char)c;
        scan_take(s);
      }
      if (out) {
        out[n] = 0;
        count++;
      }
      break;
    }
    case 'c': {
      char *out = suppress ? nullptr : va_arg(args, char *);
      int n = given_width > 0 ? width : 1;
      for (int i = 0; i < n; i++) {
        int c = scan_peek(s);
        if (c < 0)
          return count ? count : -1;
        if (out)
          out[i] = (char)c;
        scan_take(s);
      }
      if (out)
        count++;
      break;
    }
    case '[': {
      bool set[256];
      p = scan_set_parse(p, set);
      char *out = suppress ? nullptr : va_arg(args, char *);
      int n = 0;
      for (int c; n < width && (c = scan_peek(s)) >= 0 && set[c]; n++) {
        if (out)
          out[n] = (char)c;
        scan_take(s);
      }
      if (!n)
        return scan_peek(s) < 0 && !count ? -1 : count;
      if (out) {
        out[n] = 0;
        count++;
      }
      break;
    }
    case 'n': {
      int64_t consumed = stream_tell(s) - start;
      if (suppress)
        break;
      scan_store_integer(va_arg(args, void *), half, longs || extended, consumed);
      break;
    }
    }
  }
  return count;
}

int stream_scanf(stream *s, const char *pattern, ...) {
  va_list ap;
  va_start(ap, pattern);
  int n = stream_scan(s, pattern, ap);
  va_end(ap);
  return n;
}

int32_t stream_read_int(stream *s) {
  int value;
  return stream_scanf(s, "%d", &value) == 1 ? value : INT32_MIN;
}

int stream_scan_comment(stream *s) {
  int64_t start = stream_tell(s);
  stream_scanf(s, " #%*[^\n]");
  return (int)(stream_tell(s) - start);
}

void stream_skip_comments(stream *s) {
  while (stream_scan_comment(s) > 0) {
  }
}

// ---------------------------------------------------------------- writing

int stream_putc(stream *s, int byte) { return s->file && putc(byte, s->file) != EOF; }

int stream_puts(stream *s, const char *text) { return s->file ? fputs(text, s->file) : EOF; }

size_t stream_write(stream *s, const void *data, size_t count) {
  // An empty write may come with a null pointer (an empty array's data),
  // which fwrite must not see.
  if (!s->file || count == 0)
    return 0;
  return fwrite(data, 1, count, s->file);
}

int stream_printf(stream *s, const char *format, ...) {
  if (!s->file)
    return -1;
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(s->file, format, ap);
  va_end(ap);
  return n;
}

int stream_flush(stream *s) { return s->file && fflush(s->file) == 0 && !ferror(s->file); }

int stream_save_replacing(const char *name, int (*writer)(stream *s, void *context), void *context) {
  char temp[SUFFIXED_PATH_MAX];
  size_t n = name ? strlen(name) : 0;
  if (!n || n + 5 > sizeof temp)
    return 0;
  memcpy(temp, name, n);
  memcpy(temp + n, ".tmp", 5);
  stream *s = stream_open(temp, "wb");
  if (!s)
    return 0;
  int ok = writer(s, context) && stream_flush(s);
  stream_close(s);
  if (ok && file_rename(temp, name))
    return 1;
  file_remove(temp);
  return 0;
}

// ---------------------------------------------------------------- opening

int stream_open_path(stream *s, const char *path, const char *mode) {
  if (file_mode_writes(mode)) {
    if (strlen(path) < SUFFIXED_PATH_MAX)
      make_parent_dirs(path);
    FILE *f = fopen_backup(path, mode);
    if (!f)
      return 0;
    stream_init_plain(s, f);
    return 1;
  }
  FILE *f = fopen_regular(path, "");
  if (f) {
    stream_init_plain(s, f);
    return 1;
  }
  f = fopen_regular(path, ".gz");
  if (!f)
    return 0;
  // Ending the stream ends the decompressor whenever the gzip flag is set:
  // the flag goes on only right before stream_gzip_begin clears that.
  stream_init_plain(s, f);
  s->gzip = 1;
  snprintf(s->gz_name, sizeof s->gz_name, "%s.gz", path);
  if (!stream_gzip_begin(s)) {
    stream_end(s);
    return 0;
  }
  return 1;
}

// Opens the index entry at pos as an archive member or a loose file.
static int stream_open_entry(stream *s, int pos, int gzip) {
  const file_index_entry *e = file_index_entry_at(pos);
  FILE *f = fopen(e->holding, "rb");
  if (!f)
    return 0;
  if (fseeko(f, (off_t)e->offset, SEEK_SET)) {
    fclose(f);
    return 0;
  }
  stream_init_plain(s, f);
  s->member_offset = e->offset;
  s->limit = e->size;
  s->gzip = gzip;
  if (gzip)
    snprintf(s->gz_name, sizeof s->gz_name, "%s in %s", e->name, e->holding);
  if (gzip && !stream_gzip_begin(s)) {
    stream_end(s);
    return 0;
  }
  return 1;
}

int stream_open_name(stream *s, const char *name, const char *mode) {
  if (name[0] != '@')
    return stream_open_path(s, name, mode);
  const char *rest = name + 1;
  if (!search_name_is_safe(rest))
    return 0;
  char path[SEARCH_PATH_MAX + 1];
  if (file_mode_writes(mode)) {
    // Writes go to the first folder alone: the user folder, and only when
    // there is no user folder at all the game-data folder, which then holds
    // everything. A user folder that refuses the write must not fall
    // through to the game data and change the installed files.
    if (!search_folder_path(0, rest, path, sizeof path))
      return 0;
    return stream_open_path(s, path, mode);
  }
  for (int i = 0; i < search_folder_count(); i++) {
    // A path that would have to be cut names some other file: that folder
    // cannot hold the name, but a shorter folder or the index still may.
    if (search_folder_path(i, rest, path, sizeof path) && stream_open_path(s, path, mode))
      return 1;
  }
  if (!file_index_built())
    return 0;
  int plain = file_index_find(rest);
  int packed = -1;
  size_t n = strlen(rest);
  if (n + 4 <= SUFFIXED_PATH_MAX) {
    char gz_name[SUFFIXED_PATH_MAX];
    memcpy(gz_name, rest, n);
    memcpy(gz_name + n, ".gz", 4);
    packed = file_index_find(gz_name);
  }
  if (plain >= 0 && (packed < 0 || file_index_entry_at(plain)->priority <= file_index_entry_at(packed)->priority))
    return stream_open_entry(s, plain, 0);
  if (packed >= 0)
    return stream_open_entry(s, packed, 1);
  return 0;
}

stream *stream_open(const char *name, const char *mode) {
  stream *s = (stream *)mem_alloc(sizeof(stream));
  if (!s)
    return nullptr;
  if (!stream_open_name(s, name, mode)) {
    mem_free(s);
    return nullptr;
  }
  return s;
}

stream *stream_open_in_dir(const char *folder, const char *file, const char *mode) {
  size_t a = strlen(folder), b = strlen(file);
  char *name = (char *)mem_alloc_or_die(a + b + 3);
  name[0] = '@';
  memcpy(name + 1, folder, a);
  name[a + 1] = '/';
  memcpy(name + a + 2, file, b + 1);
  stream *s = stream_open(name, mode);
  mem_free(name);
  return s;
}

stream *stream_open_file(FILE *file) {
  stream *s = (stream *)mem_alloc(sizeof(stream));
  if (s)
    stream_init_plain(s, file);
  return s;
}

stream *stream_open_memory(const void *data, size_t size) {
  stream *s = (stream *)mem_alloc(sizeof(stream));
  if (s)
    stream_init_memory(s, data, size);
  return s;
}

stream *stream_open_memory_gzip(const void *data, size_t size) {
  stream *s = stream_open_memory(data, size);
  if (!s)
    return nullptr;
  s->gzip = 1;
  snprintf(s->gz_name, sizeof s->gz_name, "(in memory)");
  if (!stream_gzip_begin(s)) {
    stream_close(s);
    return nullptr;
  }
  return s;
}

void stream_end(stream *s) {
  if (s->gzip)
    inflateEnd(&s->gz);
  s->gzip = 0;
  if (s->file)
    fclose(s->file);
  s->file = nullptr;
}

void stream_close(stream *s) {
  if (!s)
    return;
  stream_end(s);
  mem_free(s);
}

// ---------------------------------------------------------------- files

char *file_to_string(const char *name) {
  stream *s = stream_open(name, "rb");
  if (!s)
    return nullptr;
  char *block = (char *)mem_alloc(WHOLE_FILE_BLOCK);
  if (!block) {
    stream_close(s);
    return nullptr;
  }
  size_t n = stream_read(s, block, WHOLE_FILE_BLOCK);
  int damaged = stream_damaged(s);
  stream_close(s);
  if (damaged) {
    mem_free(block);
    return nullptr;
  }
  if (n == WHOLE_FILE_BLOCK) {
    velk_log("File %s too long for file_to_string\n", name);
    mem_free(block);
    return nullptr;
  }
  block[n] = 0;
  char *trimmed = (char *)mem_realloc(block, n + 1);
  return trimmed ? trimmed : block;
}
