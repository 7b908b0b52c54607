// The software mixer: loudness lists, nearest-sample resampling, volume
// tables, zero-crossing changes and 8-bit clipping.
#include "platform/audio_mixer.h"
#include "platform/audio_internal.h"

#include <cstdlib>
#include <cstring>

// Table i scales a sample at level i: v = s - 128 becomes
// sign(v) * floor((|v| - 1) * i / 32), so full level keeps one voice within
// -123..122 and several voices still have headroom before they clip.
static int8_t volume_tables[MIXER_LEVELS][256];
static int tables_built;

static void build_tables() {
  if (tables_built)
    return;
  for (int level = 1; level < MIXER_LEVELS; level++) {
    for (int s = 0; s < 256; s++) {
      int v = s - 128;
      int mag = v == 0 ? 0 : (abs(v) - 1) * level / 32;
      volume_tables[level][s] = (int8_t)(v < 0 ? -mag : mag);
    }
  }
  tables_built = 1;
}

void velk_mixer_init(velk_mixer *m, int rate, int frames, int stereo, int channel_limit) {
  memset(m->left_lists, 0, sizeof m->left_lists);
  memset(m->right_lists, 0, sizeof m->right_lists);
  m->rate = rate;
  m->frames = frames;
  m->stereo = stereo;
  m->channel_limit = channel_limit;
  m->output_16bit = 0;
}

// ---------------------------------------------------------------- lists

static void list_push(mixer_node **lists, mixer_node *n) {
  mixer_node **head = &lists[n->level];
  n->prev = nullptr;
  n->next = *head;
  if (*head)
    (*head)->prev = n;
  *head = n;
}

static void list_remove(mixer_node **lists, mixer_node *n) {
  if (n->prev)
    n->prev->next = n->next;
  else
    lists[n->level] = n->next;
  if (n->next)
    n->next->prev = n->prev;
  n->next = n->prev = nullptr;
}

static void voice_link(velk_voice *v) {
  list_push(v->mixer->left_lists, &v->left);
  if (v->stereo)
    list_push(v->mixer->right_lists, &v->right);
  v->linked = 1;
}

static void voice_unlink(velk_voice *v) {
  list_remove(v->mixer->left_lists, &v->left);
  if (v->stereo)
    list_remove(v->mixer->right_lists, &v->right);
  v->linked = 0;
}

void velk_mixer_detach_all(velk_mixer *m) {
  for (int level = 0; level < MIXER_LEVELS; level++) {
    while (m->left_lists[level]) {
      velk_voice *v = m->left_lists[level]->voice;
      voice_unlink(v);
      v->restart = v->finished = v->ended = 0;
    }
  }
}

// Levels follow volume and pan; a playing voice moves to its new lists.
// Unsigned 32-bit products: (0xffff * 0x7fff) >> 26 stays within 0..31.
static void voice_apply(velk_voice *v) {
  int was_linked = v->linked;
  if (was_linked)
    voice_unlink(v);
  uint32_t vol = (uint32_t)v->volume;
  v->left.level = (int32_t)(((uint32_t)(0x7fff - v->pan) * vol) >> 26);
  v->right.level = (int32_t)((vol * (uint32_t)(v->pan + 0x8000)) >> 26);
  if (was_linked)
    voice_link(v);
}

// ---------------------------------------------------------------- voices

velk_voice *velk_mixer_create_sound(velk_mixer *m, int count, const uint8_t *samples, int rate) {
  if (!m || count <= 0 || !samples || rate < 0)
    return nullptr;
  build_tables();
  // 64-bit: 32768 samples times 88320 Hz is past 2^31.
  int64_t length = rate > 0 ? (int64_t)count * m->rate / rate : count;
  if (length <= 0 || length > INT32_MAX - (int64_t)sizeof(mixer_sound))
    return nullptr;
  mixer_sound *sound = (mixer_sound *)malloc(sizeof(mixer_sound) + (size_t)length);
  velk_voice *v = (velk_voice *)calloc(1, sizeof(velk_voice));
  if (!sound || !v) {
    free(sound);
    free(v);
    return nullptr;
  }
  sound->refs = 1;
  sound->length = (int32_t)length;
  sound->samples = (uint8_t *)(sound + 1);
  // Nearest sample: step count / length, with the remainder carried.
  int64_t step = count / length, rem = count % length, src = 0, carry = 0;
  for (int64_t i = 0; i < length; i++) {
    sound->samples[i] = samples[src];
    src += step;
    carry += rem;
    if (carry >= length) {
      carry -= length;
      src++;
    }
  }
  v->mixer = m;
  v->sound = sound;
  v->left.voice = v->right.voice = v;
  v->base_rate = v->rate = m->rate;
  v->stereo = m->stereo ? 1 : 0;
  v->volume = 0x7fff;
  v->pan = v->stereo ? 0 : -0x8000;
  voice_apply(v);
  return v;
}

velk_voice *velk_mixer_new_voice(velk_voice *src) {
  velk_voice *v = (velk_voice *)malloc(sizeof(velk_voice));
  if (!v)
    return nullptr;
  *v = *src;
  v->left.voice = v->right.voice = v;
  v->left.next = v->left.prev = v->right.next = v->right.prev = nullptr;
  v->left.pos = v->right.pos = 0;
  v->left.fraction = v->right.fraction = 0;
  v->left.prev_level = v->right.prev_level = 0;
  v->linked = v->restart = v->finished = v->ended = 0;
  v->sound->refs++;
  return v;
}

void velk_mixer_free_voice(velk_voice *v) {
  if (v->linked)
    voice_unlink(v);
  if (--v->sound->refs <= 0)
    free(v->sound);
  free(v);
}

int velk_mixer_start(velk_voice *v) {
  v->restart = 1;
  v->finished = 0;
  if (!v->linked)
    voice_link(v);
  return 1;
}

int velk_mixer_stop(velk_voice *v) {
  v->finished = 1;
  return 1;
}

int velk_mixer_set_rate(velk_voice *v, int rate) {
  v->rate = rate;
  return 1;
}

int velk_mixer_set_loop(velk_voice *v, int loop) {
  v->loop = loop ? 1 : 0;
  return 1;
}

static int32_t clamp_volume(int volume) { return volume < 0 ? 0 : volume > 0x7fff ? 0x7fff : volume; }

int velk_mixer_set_volume(velk_voice *v, int volume) {
  v->volume = clamp_volume(volume);
  voice_apply(v);
  return 1;
}

int velk_mixer_set_pan(velk_voice *v, int pan) {
  if (pan > 0x7fff)
    pan = 0x7fff;
  if (!v->stereo || pan < -0x8000)
    pan = -0x8000;
  v->pan = pan;
  v->volume = clamp_volume(v->volume);
  voice_apply(v);
  return 1;
}

int velk_mixer_position(velk_voice *v) { return v->linked && !v->restart ? v->left.pos : 0; }

int velk_mixer_write(velk_voice *v, int count, const uint8_t *samples, int offset) {
  if (count <= 0 || !samples)
    return 0;
  int len = v->sound->length;
  int at = audio_fit_write(len, &count, &samples, offset);
  int first = count < len - at ? count : len - at;
  memcpy(v->sound->samples + at, samples, (size_t)first);
  memcpy(v->sound->samples, samples + first, (size_t)(count - first));
  return 1;
}

// ---------------------------------------------------------------- mixing

// Moves a position on by one output frame; 1 when it has left the sound.
static inline int step_on(int64_t *pos, uint32_t *frac, int64_t step_int, uint32_t step_frac, int64_t len) {
  *frac += step_frac;
  *pos += step_int + (*frac >> 31);
  *frac &= 0x7fffffffu;
  return *pos >= len;
}

// A position stepping through a sound as step_on moves it frame by frame,
// kept as one 64-bit number of 2^-31 samples, so a frame costs one
// addition; the frames up to the end of the sound are counted beforehand,
// so the mixing loops have no end check.
struct mix_run {
  uint64_t p, step, end;  // each below 2^63: length and whole step are below 2^31
  int64_t len;
  int loop;
};

static void run_start(mix_run *r, const velk_voice *v, int64_t pos, uint32_t frac) {
  int64_t base = v->base_rate, rate = v->rate;
  r->step = (uint64_t)(rate / base) << 31 | (uint32_t)((rate % base) * (0x80000000ll / base));
  r->len = v->sound->length;
  r->end = (uint64_t)r->len << 31;
  r->p = (uint64_t)pos << 31 | frac;
  r->loop = v->loop;
}

// Frames (at most left) whose sample lies before the end of the sound.
static int run_frames(const mix_run *r, int left) {
  uint64_t to_end = (r->end - r->p + r->step - 1) / r->step;
  return to_end < (uint64_t)left ? (int)to_end : left;
}

// After frames counted by run_frames: 1 while the sound goes on (a looping
// one goes round at its end), 0 when a non-looping one ended; its position
// is then the start, and the fraction 0 except on the whole-sample path,
// which keeps it.
static int run_go_on(mix_run *r) {
  if (r->p < r->end)
    return 1;
  if (r->loop) {
    r->p = ((r->p >> 31) % (uint64_t)r->len) << 31 | (r->p & 0x7fffffffu);
    return 1;
  }
  r->p = r->step == (uint64_t)1 << 31 ? r->p & 0x7fffffffu : 0;
  return 0;
}

static int32_t run_pos(const mix_run *r) { return (int32_t)(r->p >> 31); }
static uint32_t run_frac(const mix_run *r) { return (uint32_t)(r->p & 0x7fffffffu); }

// Mixes frames done.. of a run at one level; the frames done, or -1 when a
// non-looping sound ended.
static int mix_stepped(int32_t *sums, int done, int frames, const uint8_t *data, const int8_t *table, mix_run *r) {
  while (done < frames) {
    int n = run_frames(r, frames - done);
    uint64_t p = r->p, step = r->step;
    int32_t *out = sums + done;
    for (int k = 0; k < n; k++) {
      out[k] += table[data[p >> 31]];
      p += step;
    }
    r->p = p;
    done += n;
    if (!run_go_on(r))
      return -1;
  }
  return done;
}

void velk_mix_node(mixer_node *node, int32_t *sums, int frames, int audible) {
  velk_voice *v = node->voice;
  const uint8_t *data = v->sound->samples;
  int64_t len = v->sound->length;
  int restart = v->restart;
  if (v->rate <= 0) {
    // A rate of 0 or below would divide by zero further on: silent and still.
    node->prev_level = 0;
    if (restart) {
      node->pos = 0;
      node->fraction = 0;
    }
    return;
  }
  int64_t base = v->base_rate, rate = v->rate;
  int64_t step_int = rate / base;
  uint32_t step_frac = (uint32_t)((rate % base) * (0x80000000ll / base));
  int b = audible && !v->finished ? node->level : 0;
  int c = node->prev_level;
  int64_t pos = node->pos;
  uint32_t frac = node->fraction;
  int done = 0, ended = 0;

  // Zero-crossing tail: the old level plays on until the wave crosses the
  // midpoint, so a change of level does not click.
  if (c > 0 && (b != c || restart)) {
    const int8_t *table = volume_tables[c];
    int top = data[pos] & 0x80;
    while (done < frames && (data[pos] & 0x80) == top) {
      sums[done++] += table[data[pos]];
      if (step_on(&pos, &frac, step_int, step_frac, len)) {
        pos = 0;
        frac = 0;
        ended = !v->loop;
        break;
      }
    }
  }
  node->prev_level = b;
  if (restart) {
    pos = 0;
    frac = 0;
    ended = 0;
  }

  if (!v->finished && !ended && done < frames) {
    if (b > 0) {
      // A whole step of one sample takes the samples one by one: the same
      // run, with a fraction that never changes.
      mix_run r;
      run_start(&r, v, pos, frac);
      ended = mix_stepped(sums, done, frames, data, volume_tables[b], &r) < 0;
      pos = run_pos(&r);
      frac = run_frac(&r);
    } else {
      pos += (int64_t)(frames - done) * rate / base;
      frac = 0;
      if (pos >= len) {
        if (v->loop) {
          pos %= len;
        } else {
          pos = 0;
          ended = 1;
        }
      }
    }
  }
  node->pos = (int32_t)pos;
  node->fraction = frac;
  // The voice ends after this block; the other side still plays its part of
  // it, so both sides stop at the same frame.
  if (ended)
    v->ended = 1;
}

// ---------------------------------------------------------------- paired sides

// A stereo voice whose two sides both go on this block at the levels of
// the last one (heard, or silent at level 0), with no restart and no stop
// pending, has no zero-crossing tail on either side, and both sides start
// from the same position: each frame then reads one sample for both. Such
// voices are mixed two at a time into packed sums (left + right * 2^32),
// so one frame of two voices costs two sample reads, two lookups and one
// addition to memory. A silent side only advances, as velk_mix_node does
// it; when that is the left side, its advance is the voice's position.
enum { PAIRED_CHUNK = 2048 };

// The level a node is mixed at this block, before any tail.
static int node_new_level(const mixer_node *n) { return n->heard && !n->voice->finished ? n->level : 0; }

static int voice_pairs(const velk_voice *v) {
  if (!v->stereo || v->rate <= 0 || v->restart || v->finished)
    return 0;
  int bl = node_new_level(&v->left), br = node_new_level(&v->right);
  return (bl > 0 || br > 0) && bl == v->left.prev_level && br == v->right.prev_level &&
         v->left.pos == v->right.pos && v->left.fraction == v->right.fraction;
}

static const int64_t *voice_pair_table(velk_voice *v, int left_level, int right_level) {
  if (v->pair_levels[0] != left_level || v->pair_levels[1] != right_level) {
    // Level 0 has no table of its own: a silent side adds zeros.
    static const int8_t silent[256] = {};
    const int8_t *l = left_level ? volume_tables[left_level] : silent;
    const int8_t *r = right_level ? volume_tables[right_level] : silent;
    for (int s = 0; s < 256; s++)
      v->pair_table[s] = (int64_t)l[s] + (int64_t)r[s] * 4294967296ll;
    v->pair_levels[0] = left_level;
    v->pair_levels[1] = right_level;
  }
  return v->pair_table;
}

// One paired voice: its run, samples and packed table.
struct paired_run {
  mix_run run;
  velk_voice *v;
  const uint8_t *data;
  const int64_t *table;
};

// From the heard side (the silent one may have advanced already).
static void paired_load(paired_run *r, velk_voice *v) {
  int bl = node_new_level(&v->left), br = node_new_level(&v->right);
  const mixer_node *from = bl ? &v->left : &v->right;
  run_start(&r->run, v, from->pos, from->fraction);
  r->v = v;
  r->data = v->sound->samples;
  r->table = voice_pair_table(v, bl, br);
}

// Into the heard sides only.
static void paired_store(const paired_run *r) {
  velk_voice *v = r->v;
  mixer_node *sides[2] = {&v->left, &v->right};
  for (mixer_node *n : sides) {
    if (node_new_level(n)) {
      n->pos = run_pos(&r->run);
      n->fraction = run_frac(&r->run);
    }
  }
}

// run_go_on; a voice that ended is silent for the rest of the block.
static int paired_go_on(paired_run *r) {
  if (run_go_on(&r->run))
    return 1;
  r->v->ended = 1;
  r->v->paired = 0;
  return 0;
}

static void paired_mix_one(paired_run *a, int64_t *sums, int done, int frames) {
  while (done < frames) {
    int n = run_frames(&a->run, frames - done);
    const uint8_t *data = a->data;
    const int64_t *table = a->table;
    uint64_t p = a->run.p, step = a->run.step;
    int64_t *out = sums + done;
    for (int k = 0; k < n; k++) {
      out[k] += table[data[p >> 31]];
      p += step;
    }
    a->run.p = p;
    done += n;
    if (!paired_go_on(a))
      return;
  }
}

static void paired_mix_two(paired_run *a, paired_run *b, int64_t *sums, int frames) {
  int done = 0;
  while (done < frames) {
    int n = run_frames(&b->run, run_frames(&a->run, frames - done));
    const uint8_t *da = a->data, *db = b->data;
    const int64_t *ta = a->table, *tb = b->table;
    uint64_t pa = a->run.p, sa = a->run.step, pb = b->run.p, sb = b->run.step;
    int64_t *out = sums + done;
    for (int k = 0; k < n; k++) {
      out[k] += ta[da[pa >> 31]] + tb[db[pb >> 31]];
      pa += sa;
      pb += sb;
    }
    a->run.p = pa;
    b->run.p = pb;
    done += n;
    int a_on = paired_go_on(a), b_on = paired_go_on(b);
    if (!a_on || !b_on) {
      if (a_on)
        paired_mix_one(a, sums, done, frames);
      if (b_on)
        paired_mix_one(b, sums, done, frames);
      return;
    }
  }
}

// Mixes every voice marked paired, in chunks of frames through packed sums.
static void mix_paired_voices(velk_mixer *m) {
  static thread_local int64_t packed[PAIRED_CHUNK];
  for (int from = 0; from < m->frames; from += PAIRED_CHUNK) {
    int frames = m->frames - from < PAIRED_CHUNK ? m->frames - from : PAIRED_CHUNK;
    memset(packed, 0, sizeof(int64_t) * (size_t)frames);
    paired_run runs[2];
    int pending = 0;
    for (int level = 0; level < MIXER_LEVELS; level++) {
      for (mixer_node *n = m->left_lists[level]; n; n = n->next) {
        velk_voice *v = n->voice;
        if (!v->paired)
          continue;
        paired_load(&runs[pending++], v);
        if (pending == 2) {
          paired_mix_two(&runs[0], &runs[1], packed, frames);
          paired_store(&runs[0]);
          paired_store(&runs[1]);
          pending = 0;
        }
      }
    }
    if (pending) {
      paired_mix_one(&runs[0], packed, 0, frames);
      paired_store(&runs[0]);
    }
    // Exact: left + right * 2^32 with both parts far inside 32 bits.
    for (int k = 0; k < frames; k++) {
      int32_t left = (int32_t)(uint32_t)(uint64_t)packed[k];
      m->left_sums[from + k] += left;
      m->right_sums[from + k] += (int32_t)((packed[k] - left) >> 32);
    }
  }
}

// ---------------------------------------------------------------- blocks

void velk_mix_block(velk_mixer *m) {
  int frames = m->frames;
  memset(m->left_sums, 0, sizeof(int32_t) * (size_t)frames);
  if (m->stereo)
    memset(m->right_sums, 0, sizeof(int32_t) * (size_t)frames);

  // Who is heard: the budget goes from the loudest level down, a left node
  // then a right node of each level in turn.
  int budget = m->channel_limit;
  for (int level = MIXER_LEVELS - 1; level >= 0; level--) {
    mixer_node *l = m->left_lists[level];
    mixer_node *r = m->stereo ? m->right_lists[level] : nullptr;
    while (l || r) {
      if (l) {
        l->heard = budget > 0 && level > 0;
        budget -= l->heard;
        l = l->next;
      }
      if (r) {
        r->heard = budget > 0 && level > 0;
        budget -= r->heard;
        r = r->next;
      }
    }
  }

  // Every node is mixed on its own from where it stood, so the order does
  // not change the sums; voices whose sides pair are mixed together after.
  int paired = 0;
  for (int level = 0; level < MIXER_LEVELS; level++) {
    for (mixer_node *n = m->left_lists[level]; n; n = n->next) {
      velk_voice *v = n->voice;
      v->paired = (uint8_t)voice_pairs(v);
      paired |= v->paired;
      // A paired voice's silent side only advances: that adds nothing, and
      // needs no sample.
      if (!v->paired || !node_new_level(&v->left))
        velk_mix_node(&v->left, m->left_sums, frames, v->left.heard);
      if (v->stereo && (!v->paired || !node_new_level(&v->right)))
        velk_mix_node(&v->right, m->right_sums, frames, v->right.heard);
    }
  }
  if (paired)
    mix_paired_voices(m);

  // The left side leads: the right side takes its position so the two never
  // drift, and voices that stopped or ended leave the lists.
  for (int level = 0; level < MIXER_LEVELS; level++) {
    mixer_node *n = m->left_lists[level];
    while (n) {
      mixer_node *next = n->next;
      velk_voice *v = n->voice;
      v->right.pos = v->left.pos;
      v->right.fraction = v->left.fraction;
      v->restart = 0;
      if (v->finished || v->ended) {
        voice_unlink(v);
        v->finished = v->ended = 0;
      }
      n = next;
    }
  }

  if (m->output_16bit) {
    int16_t *out = (int16_t *)m->output;
    for (int i = 0; i < frames; i++) {
      for (int side = 0; side <= (m->stereo ? 1 : 0); side++) {
        int32_t s = side ? m->right_sums[i] : m->left_sums[i];
        *out++ = (int16_t)(s < -126 ? -32512 : s > 126 ? 32512 : s * 256);
      }
    }
    return;
  }
  uint8_t *out = (uint8_t *)m->output;
  for (int i = 0; i < frames; i++) {
    int32_t s = m->left_sums[i] + 128;
    *out++ = (uint8_t)(s < 0 ? 0 : s > 255 ? 255 : s);
    if (m->stereo) {
      s = m->right_sums[i] + 128;
      *out++ = (uint8_t)(s < 0 ? 0 : s > 255 ? 255 : s);
    }
  }
}
