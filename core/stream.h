// Streams: an open file, a member of a ".dpk" archive, a block of memory, or
// gzip-compressed data in any of them, read through one interface with one
// pushed-back character, line and block reads and a scanf-like pattern
// reader. Writing goes to plain files only. Names beginning with "@" are
// looked up in the search folders (user folder first), then in the file
// index, each also with ".gz" appended; "@" writes go to the user folder,
// or to the game-data folder when there is no user folder at all.
// Main thread only; a stream is never shared.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <zlib.h>

static const int64_t STREAM_NO_LIMIT = INT64_MAX;
static const int STREAM_GZIP_INPUT = 16384;
static const int STREAM_GZIP_WINDOW = 1024;
// Longest file name kept for messages about compressed data (cut beyond).
static const int STREAM_NAME_MAX = 1024;

struct stream {
  FILE *file;              // null for a memory stream
  const uint8_t *memory;   // the bytes of a memory stream (not owned)
  int64_t memory_size;     // bytes at memory
  int64_t memory_cursor;   // next raw byte of a memory stream
  int64_t member_offset;   // start of the data within the file
  int64_t limit;           // bytes that may be consumed from the data
  int64_t position;        // bytes consumed (decompressed bytes for gzip)
  int32_t pushback;        // -1 when none
  int32_t gzip;            // nonzero when read through the decompressor
  int32_t damaged;         // a read found the data damaged (stream_damaged)
  // Fields below are set only for gzip data.
  int64_t gz_budget;       // compressed bytes that belong to the data
  int64_t gz_read;         // compressed bytes taken from the back end
  int32_t gz_ended;        // the decompressor stopped (end or failure)
  uint32_t gz_crc;         // CRC-32 of every decompressed byte so far
  z_stream gz;
  uint8_t gz_input[STREAM_GZIP_INPUT];
  uint8_t gz_window[STREAM_GZIP_WINDOW];
  uint8_t *gz_next;        // next undelivered byte of the window
  char gz_name[STREAM_NAME_MAX];  // what a failed check names in the log
};

// ---------------------------------------------------------------- opening

// A new stream on the name ("@" name or path) in a runtime mode ("rb",
// "wb", "a" ...), optionally after "~" to keep a numbered backup; null when
// it cannot be opened (nothing reported). Free it with stream_close.
stream *stream_open(const char *name, const char *mode);
// Opens the name into a caller's record; 1 or 0. An "@" name with a ".."
// component or a leading separator, or one whose path would be too long,
// is refused.
int stream_open_name(stream *s, const char *name, const char *mode);
// Opens one path (path + ".gz" too, for reading); 1 or 0.
int stream_open_path(stream *s, const char *path, const char *mode);
// stream_open of "@" + folder + "/" + file.
stream *stream_open_in_dir(const char *folder, const char *file, const char *mode);
// A plain read stream over an open runtime file, which it takes over (closed
// by stream_close); null when memory runs out (the file is left open).
stream *stream_open_file(FILE *file);
// A read stream over size bytes that stay owned by the caller and must
// outlive the stream; null when memory runs out.
stream *stream_open_memory(const void *data, size_t size);
// A read stream decompressing the gzip file held in data; null when its
// header is bad or memory runs out.
stream *stream_open_memory_gzip(const void *data, size_t size);
// Ends the decompressor, closes the file and frees the record (null: nothing).
void stream_close(stream *s);
// The same without freeing the record; the file becomes null.
void stream_end(stream *s);

// ---------------------------------------------------------------- reading

// The next byte (0 to 255) or -1 at the end.
int stream_getc(stream *s);
// The next byte without consuming it, or -1.
int stream_peekc(stream *s);
// Reads up to count bytes; the number delivered (fewer means the end).
size_t stream_read(stream *s, void *buffer, size_t count);
// Stores bytes up to and including a line feed, at most size - 1, and a NUL;
// the buffer, or null at the end. A longer line comes back in pieces. A
// size of 1 stores only the NUL and returns null; 0 or less stores nothing.
char *stream_read_line(stream *s, char *buffer, int size);
// The scanf-like reader: the number of assignments, or -1 as soon as a
// literal of the pattern does not match or the input ends at one (and when
// the input ends before the first conversion). Conversions d i o x X f s c
// [ n %, with *, widths and h l ll L q; "%x" takes no "0x" prefix.
// Integer targets are int, short with "h", signed char with "hh", and
// 64-bit (long, long long) with "l", "ll", "L" or "q", which accumulate in
// 64 bits; "%d" wraps in 32 bits.
int stream_scanf(stream *s, const char *pattern, ...) __attribute__((format(scanf, 2, 3)));
int stream_scan(stream *s, const char *pattern, va_list args);
// 1 once a read found the data damaged: the CRC-32 or the length in a
// gzip member's trailer does not match what was decompressed, or the
// trailer is cut short. The read that reached the trailer then delivered
// nothing (-1 from stream_getc, 0 from stream_read, null from
// stream_read_line) and so does every later one; the mismatch was logged
// with the file's name.
int stream_damaged(stream *s);
// One "%d", or INT32_MIN when that fails.
int32_t stream_read_int(stream *s);
// Skips white space and whole lines beginning with "#".
void stream_skip_comments(stream *s);
// One pass of " #%*[^\n]%n"; the characters it consumed.
int stream_scan_comment(stream *s);
// Bytes consumed by readers so far (the pushed-back byte not counted).
int64_t stream_tell(stream *s);

// ---------------------------------------------------------------- writing

// 1 when the byte was written.
int stream_putc(stream *s, int byte);
// The runtime's result (non-negative on success).
int stream_puts(stream *s, const char *text);
// Bytes written.
size_t stream_write(stream *s, const void *data, size_t count);
// printf to the file; the runtime's count (negative on failure).
int stream_printf(stream *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Flushes the runtime's buffer; 1 when every byte written so far reached
// the file, 0 after any failed write (a full disk shows only here, so a
// saver checks it before it renames its file into place).
int stream_flush(stream *s);
// Writes a file so that a failure never leaves it half written: writer
// fills name + ".tmp" (binary), which is renamed over name once every byte
// reached it; a failed write removes the temporary file and leaves the old
// file as it was. 1 when the file was replaced.
int stream_save_replacing(const char *name, int (*writer)(stream *s, void *context), void *context);
// Moves to offset bytes from the start of the data; 0 for gzip data and
// for offsets at or past the limit.
int stream_seek(stream *s, int64_t offset);
// 1 when stream_seek can move the stream at all (not gzip data); a reader
// that walks back and forth checks this before it moves.
int stream_can_seek(const stream *s);

// ---------------------------------------------------------------- files

// The whole file as a NUL-terminated block (mem_free it), or null; files of
// 16 MiB or more are refused with "File %s too long for file_to_string",
// and so is compressed data that fails its trailer's check.
char *file_to_string(const char *name);

// ---------------------------------------------------------------- gzip

// Parses a gzip member header (RFC 1952) at the start of block; 1 with
// *header_length = its bytes, or 0 for a bad magic, a method other than
// deflate, reserved flags, or a header cut short where that matters. A
// name or comment running to the block's end counts as complete unless
// FHCRC follows.
int gzip_parse_header(const uint8_t *block, size_t length, size_t *header_length);
