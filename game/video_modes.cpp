/*
 * Turns the platform's display modes into parallel arrays of sizes and names for the Video Mode
 * setting. A build first frees the previous list, then copies each text into memory the list owns,
 * so fixed and formatted names can be freed alike. The setting borrows the name array, and freeing
 * the list detaches it again.
 */
#include "game/video_modes.h"

#include "core/mem.h"
#include "core/text.h"
#include "state/settings.h"
#include "platform/velk.h"

#include <cstring>

int32_t video_mode_count;
int32_t (*video_mode_sizes)[2];
char **video_mode_names;

static char *copy_text(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = (char *)mem_alloc_or_die(n);
  memcpy(copy, text, n);
  return copy;
}

void video_mode_list_build(const velk_display_mode *modes) {
  video_mode_list_free();
  int32_t listed = 0;
  while (modes && modes[listed].width)
    listed++;
  // Room for all listed modes plus the two fixed entries. The depth filter may leave some unused:
  // ten modes with four at the first one's depth fill 6 of 12.
  int32_t capacity = listed + 2;
  video_mode_sizes = (int32_t(*)[2])mem_alloc_or_die(sizeof *video_mode_sizes * (size_t)capacity);
  video_mode_names = (char **)mem_alloc_or_die(sizeof *video_mode_names * (size_t)capacity);
  const char *fixed[2] = {"Default Fullscreen", "Windowed"};
  for (int i = 0; i < 2; i++) {
    video_mode_sizes[i][0] = video_mode_sizes[i][1] = 0;
    video_mode_names[i] = copy_text(fixed[i]);
  }
  int32_t count = 2;
  for (int32_t i = 0; i < listed; i++) {
    if (modes[i].depth != modes[0].depth)
      continue;
    char name[32];
    string_format(name, sizeof name, "%dx%d", modes[i].width, modes[i].height);
    video_mode_sizes[count][0] = modes[i].width;
    video_mode_sizes[count][1] = modes[i].height;
    video_mode_names[count] = copy_text(name);
    count++;
  }
  video_mode_count = count;
  setting_video_mode.names = video_mode_names;
  setting_video_mode.count = count;
  if (setting_video_mode.index >= count)
    setting_video_mode.index = VIDEO_MODE_FULLSCREEN;
}

void video_mode_list_free() {
  for (int32_t i = 0; i < video_mode_count; i++)
    mem_free(video_mode_names[i]);
  mem_free(video_mode_names);
  mem_free(video_mode_sizes);
  video_mode_names = nullptr;
  video_mode_sizes = nullptr;
  video_mode_count = 0;
  setting_video_mode.names = nullptr;
  setting_video_mode.count = 0;
}
