# Duktape checks its execution timeout only between bytecode instructions,
# so one call of a long built-in (a backtracking regular expression, a sort
# or join of millions of elements, a replace over a 16 MiB string) ran
# unchecked for minutes. These edits charge the built-ins' inner loops to
# the game's work counter (DUK_GAME_WORK in duk_game_config.h), which asks
# the game's clock and throws the engine's own "execution timeout". Each
# anchor must occur exactly once in the installed duktape.c, or configure
# stops rather than build an engine the game cannot stop.

# Puts the replacement in place of the one anchor in the text variable.
function(duk_game_edit var anchor replacement)
  string(FIND "${${var}}" "${anchor}" first)
  string(FIND "${${var}}" "${anchor}" final REVERSE)
  if(first LESS 0 OR NOT first EQUAL final)
    message(FATAL_ERROR "duktape.c: '${anchor}' is not there exactly once")
  endif()
  string(REPLACE "${anchor}" "${replacement}" text "${${var}}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# duk_game_patch_source(text_variable): applies every edit to the text.
function(duk_game_patch_source var)
  set(text "${${var}}")
  # The regular-expression executor: one unit a step.
  duk_game_edit(text "re_ctx->steps_count++;"
                "re_ctx->steps_count++;\n\t\tDUK_GAME_WORK(re_ctx->thr, 1);")
  # Every property read and write: the loops of join, sort, indexOf,
  # splice, JSON and the rest go through them.
  duk_game_edit(text "DUK_STATS_INC(thr->heap, stats_getprop_all);"
                "DUK_STATS_INC(thr->heap, stats_getprop_all);\n\tDUK_GAME_WORK(thr, 8);")
  duk_game_edit(text "DUK_STATS_INC(thr->heap, stats_putprop_all);"
                "DUK_STATS_INC(thr->heap, stats_putprop_all);\n\tDUK_GAME_WORK(thr, 8);")
  # Every new string, weighed by its length (hashing and copying it).
  duk_game_edit(text "res = duk_heap_strtable_intern(thr->heap, str, blen);"
                "DUK_GAME_WORK(thr, 8 + blen / 8);\n\tres = duk_heap_strtable_intern(thr->heap, str, blen);")
  duk_game_edit(text "res = duk_heap_strtable_intern_u32(thr->heap, val);"
                "DUK_GAME_WORK(thr, 8);\n\tres = duk_heap_strtable_intern_u32(thr->heap, val);")
  # indexOf, lastIndexOf and the like: each candidate compared in full.
  duk_game_edit(text "if ((t == firstbyte) && ((duk_size_t) (p_end - p) >= (duk_size_t) q_blen)) {"
                "if ((t == firstbyte) && ((duk_size_t) (p_end - p) >= (duk_size_t) q_blen)) {\n\t\t\tDUK_GAME_WORK(thr, 1 + (duk_size_t) q_blen / 32);")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
