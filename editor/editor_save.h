// The editor's save of every track file it changes, and the export of the
// track as a POV-Ray scene ("track.pov"). Each file goes through a
// temporary file renamed into place under "@" + track folder + "/" + its
// name, so a failed write keeps the old file. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct stream;

// Writes billboards, timing_gates, the terrain files, statues and edinfo,
// every one even after a failure. All written: "Saved!" and the unsaved
// flag (2) cleared; any failure: "Save failed!" with the flag kept, so the
// quit screen still warns.
void editor_save();
// Writes "track.pov": "Pov!", or "Pov failed!" with the old file kept.
void editor_export_pov();
// The POV-Ray identifier of a file name (a leading "@", the folder part
// before the last "/" and the last extension dropped, "_" before a leading
// digit, every other character not a letter or digit as "_"; "_" for an
// empty result) into out (cut to fit; capacity at least 2).
void pov_identifier(char *out, size_t capacity, const char *name);
// Writes pov_identifier of name; 1, or 0 when the write failed.
int pov_write_identifier(stream *s, const char *name);
enum { POV_IDENTIFIER_BYTES = 300 };
// The identifiers the export declares models by: ids[i] for names[i] (an
// empty one for a null name). Statues of one model name share its
// identifier; a name whose identifier repeats an earlier model's or a
// reserved word gets "_2", "_3"... until it is free.
void pov_model_identifiers(const char *const *names, int32_t count, char (*ids)[POV_IDENTIFIER_BYTES]);
// 1 when word is one of POV-Ray's reserved words or an identifier the
// exported file declares itself (statues, billboards, ground).
int pov_reserved(const char *word);
