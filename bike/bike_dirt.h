// The dirt the tyres throw: per wheel and tic, each roost type of the
// ground tile under the contact spawns a few particles (thrown dirt off
// the tyre's arc, or a splash to both sides). Every random number comes
// from the shared MT19937 stream, so a bike replays the same dirt from the
// same seed, and a roost frequency of 0 draws nothing (computer riders
// stay deterministic whatever the setting). Main thread only, inside the
// race tic before the world step.
#pragma once

#include <cstdint>

struct bike_record;
struct bike_wheel_contact;

// Dirt of both wheels. The particles per wheel and roost type are capped
// at F / 100 plus one with probability (F mod 100) / 100, F the roost
// frequency (0 to 1000); a cap of 0 does nothing at all. The front wheel
// sprays at most pi/8 around its contact, the rear up to a full turn.
void bike_emit_dirt(bike_record *bike);
// Dirt of one wheel in contact: at most cap particles per roost type of
// the tile under the contact point, thrown within max_angle (radians)
// along the tyre. A splash whose wheel does not move along the ground has
// no direction and throws nothing (its draw of the count is still made).
void bike_emit_dirt_wheel(const bike_wheel_contact *contact, int32_t cap, float max_angle);
