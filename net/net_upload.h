// The file upload to the race server: the console's "sendfile" opens a
// file of "@outgoing/" and names it here; the network step streams its
// parts once the server accepts ("sendready") and sends the name text
// after the last part. Header only: the console sets it offline too.
// Main thread only.
#pragma once

#include <cstdint>

struct stream;

enum { UPLOAD_NAME_TEXT_BYTES = 1024 };

// The file being sent; null when none.
inline stream *upload_stream;
// "namefile " and the file's name, sent after the file's parts; first
// byte 0 = none.
inline char upload_name_text[UPLOAD_NAME_TEXT_BYTES];
