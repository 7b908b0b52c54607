// Which remote and replayed riders are shown and take part in contacts:
// silence for a second hides a remote rider, and after the opening seconds
// a rider far slower than the field over the last checkpoints (off course)
// stops counting for the local rider. Main thread only.
#pragma once

#include <cstdint>

struct bike_record;

// 1 when the rider in the slot counts as present for the local rider.
int net_rider_active(int32_t slot);
// 1 when the rider is not to be drawn, heard or counted as down.
int net_rider_hidden(int32_t slot);
// 1 when the bike counts as off course: no checkpoint yet, or one of its
// last segments took at least off_course_scale times the first rider's
// split plus off_course_bias seconds.
int net_rider_off_course(bike_record *bike);
// Tics since the slot's newest state, signed: a state ahead of the local
// clock (it normally runs one tic behind) is fresh, not ancient.
int32_t net_silence_tics(int32_t slot);
